// Turning pictures upright by their EXIF orientation, mirrored ones included.
#include "metadata/exif_orientation.h"
#include "metadata/io_params_vals.h"
#include "tests/support/oriented_pictures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pelmora;
using pelmora::test::RgbPicture;

namespace {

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
    for (int v = 1; v <= 8; ++v) {
        TIEBitmap stored = toBitmap(test::storedForOrientation(upright, v));
        IEAdjustEXIFOrientation(stored, v);
        EXPECT_TRUE(stored.SameContent(expected)) << "orientation " << v;
    }
}

TEST(ExifOrientation, MakeUprightLeavesARecordThatAsksForNoTurn)
{
    const RgbPicture upright = test::blockPicture(3, 2, 2);
    TIEBitmap stored = toBitmap(test::storedForOrientation(upright, 7));
    TIOParamsVals p;
    p.SetEXIF_Orientation(7);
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
