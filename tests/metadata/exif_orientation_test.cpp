// Turning pictures upright by their EXIF orientation, mirrored ones included.
#include "metadata/exif_orientation.h"
#include "metadata/exif_source_tags.h"
#include "metadata/io_params_vals.h"
#include "metadata/xmp_orientation.h"
#include "tests/support/oriented_pictures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pelmora;
using pelmora::test::RgbPicture;

namespace {

// Checks that stored pixels are turned upright for the EXIF orientations 1 to 8, and that the
// orientation can be read from an XMP packet when the EXIF has none. A support function makes the
// picture as a file with a given orientation would store it; the code under test must undo that
// exactly. Turning through the record also resets the orientation wherever it is kept, since a
// value left behind would turn the picture a second time.
TIEBitmap toBitmap(const RgbPicture& p)
{
    TIEBitmap b(p.width, p.height, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            b.SetPixelRGB(x, y, CreateRGB(p.at(x, y)[0], p.at(x, y)[1], p.at(x, y)[2]));
    return b;
}

TEST(ExifOrientation, EveryOrientationComesUpright)
{
    const RgbPicture upright = test::blockPicture(3, 2, 2);
    const TIEBitmap expected = toBitmap(upright);
    // Orientations 5 to 8 swap width and height, so the comparison covers the size of the result
    // as well as its pixels.
    for (int v = 1; v <= 8; ++v) {
        TIEBitmap stored = toBitmap(test::storedForOrientation(upright, v));
        IEAdjustEXIFOrientation(stored, v);
        EXPECT_TRUE(stored.SameContent(expected)) << "orientation " << v;
    }
}

TEST(ExifOrientation, MakeUprightLeavesARecordThatAsksForNoTurn)
{
    const RgbPicture upright = test::blockPicture(3, 2, 2);
    // Orientation 7 needs both a mirroring and a quarter turn, so a step left out shows in the
    // pixels.
    TIEBitmap stored = toBitmap(test::storedForOrientation(upright, 7));
    TIOParamsVals p;
    p.SetEXIF_Orientation(7);
    // The packet repeats the orientation of the record, so three places must agree on 1 after the
    // turn: both fields and this text.
    p.XMP_INFO = R"(<x xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="7"/>)";
    IEMakeUpright(stored, p);
    EXPECT_TRUE(stored.SameContent(toBitmap(upright)));
    EXPECT_EQ(p.EXIF_ORIENTATION, 1);
    EXPECT_EQ(p.TIFF_ORIENTATION, 1);
    EXPECT_EQ(
        p.XMP_INFO, R"(<x xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="1"/>)");

    // A file without the tag (0) is upright already.
    TIEBitmap plain = toBitmap(upright);
    TIOParamsVals none;
    IEMakeUpright(plain, none);
    EXPECT_TRUE(plain.SameContent(toBitmap(upright)));
}

} // namespace

TEST(XmpOrientation, ReadsTheTiffSchemaPropertyUnderAnyPrefix)
{
    struct Case {
        const char* packet;
        int expected;
    };
    // Results outside 1 to 8 count as no orientation: 9 gives 0, and 16 must not be taken for its
    // first digit. Blanks around the element's number are skipped.
    const Case cases[] = {
        {R"(<x xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="6"/>)", 6},
        {R"(<x xmlns:t='http://ns.adobe.com/tiff/1.0/' t:Orientation='8'/>)", 8},
        {R"(<x xmlns:tiff="http://ns.adobe.com/tiff/1.0/"><tiff:Orientation> 3 </tiff:Orientation></x>)",
            3},
        // Another schema's property of the same name, and a name that only ends like it.
        {R"(<x xmlns:tiff="http://ns.adobe.com/tiff/1.0/" xmlns:o="urn:o" o:Orientation="6"/>)", 0},
        {R"(<x xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:MyOrientation="6"/>)", 0},
        {R"(<x tiff:Orientation="6"/>)", 0}, // prefix never bound
        {R"(<x xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="9"/>)", 0},
        {R"(<x xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="16"/>)", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmpOrientation(c.packet), c.expected) << c.packet;
}

TEST(XmpOrientation, IsTakenOnlyWhenTheExifGivesNoTag)
{
    const std::string packet
        = R"(<x xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="6"/>)";
    TIOParamsVals none;
    none.XMP_INFO = packet;
    EXPECT_TRUE(IEAdoptXmpOrientation(none));
    EXPECT_EQ(none.EXIF_ORIENTATION, 6);
    EXPECT_EQ(none.TIFF_ORIENTATION, 6);

    TIOParamsVals tagged;
    tagged.XMP_INFO = packet;
    tagged.SetEXIF_Orientation(1);
    // Tag 274, type SHORT, one value, stored low byte first as 1. The entry shows that the file
    // really had the tag, which the value 1 cannot, because the EXIF reader also gives 1 when the
    // tag is absent.
    tagged.EXIF_SourceTags.dir(ExifDirKind::Ifd0).push_back({274, 3, 1, {1, 0}});
    EXPECT_FALSE(IEAdoptXmpOrientation(tagged));
    EXPECT_EQ(tagged.EXIF_ORIENTATION, 1) << "the EXIF tag outranks the XMP property";

    TIOParamsVals plain;
    plain.XMP_INFO = R"(<x xmlns:dc="http://purl.org/dc/elements/1.1/"/>)";
    // A packet without the property changes nothing: the orientation stays 0, which means unknown,
    // and does not become 1.
    EXPECT_FALSE(IEAdoptXmpOrientation(plain));
    EXPECT_EQ(plain.EXIF_ORIENTATION, 0);
}
