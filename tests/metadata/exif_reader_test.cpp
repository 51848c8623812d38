// The EXIF reader over TIFF structures built in code: fetch rules in both byte orders, the
// directory chain, the header scan, thumbnails and the standard buffer.
#include "core/ie_stream.h"
#include "metadata/exif_metadata_read.h"
#include "metadata/exif_search.h"
#include "metadata/exif_standard_buffer.h"
#include "metadata/io_params_vals.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pelmora;
using pelmora::test::makeJpeg;
using pelmora::test::TiffBuilder;

namespace {

// Feeds TIFF structures built in memory to the EXIF code along its three ways in: a structure at
// the start of a stream, one found by scanning for its header, and a block with the Exif prefix. A
// builder lays out the directories, and many tests then cut or overwrite the bytes to reach an
// error path. Results are read from the record, where the defaults of a completed read differ from
// the reset values of an untouched record. Exposure mode tells them apart: 0 after a read, -1
// after a reset.
constexpr uint16_t kExifPointer = 34665;
constexpr uint16_t kGpsPointer = 34853;

// Reads the structure as the TIFF reader's metadata read does (base 0, fields only).
bool readTiff(const std::vector<uint8_t>& bytes, TIOParamsVals& params)
{
    TIEMemoryStream stream(bytes.data(), bytes.size());
    return TIFFReadStreamMetadata(stream, params, TIFFMetadataReadOptions {});
}

// The six-byte prefix is not part of the TIFF structure, whose offsets keep counting from the byte
// after it.
std::vector<uint8_t> asStandardBuffer(const std::vector<uint8_t>& tiff)
{
    std::vector<uint8_t> block {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), tiff.begin(), tiff.end());
    return block;
}

// The parameter goes straight to the builder: true writes the structure big-endian.
class ByteOrder : public ::testing::TestWithParam<bool> { };

TEST_P(ByteOrder, InlineValuesAreTakenInFileOrder)
{
    TiffBuilder b(GetParam());
    const int ifd0 = b.addDirectory();
    // Passing false keeps this directory out of the chain of pages; it is reached only through the
    // pointer entry added to the first directory.
    const int exif = b.addDirectory(false);
    b.addShort(ifd0, 274, {6});
    b.addRational(ifd0, 282, {{72, 1}});
    b.addRational(ifd0, 283, {{72, 1}});
    b.addShort(ifd0, 296, {3});
    b.addPointer(ifd0, kExifPointer, exif);
    b.addByte(exif, 41728, 7, {3});      // FileSource, UNDEFINED
    // Two SHORTs fill the 4-byte value field exactly. Swapping that field as one 32-bit number
    // would exchange them in one of the byte orders.
    b.addShort(exif, 34855, {100, 200}); // two ISO values, inline
    b.addShort(exif, 40961, {65535});    // ColorSpace: unsigned
    b.addByte(exif, 36864, 7, {'0', '2', '3', '0'});
    b.addRational(exif, 33434, {{1, 0}}); // zero denominator counts as 1
    // The last argument marks the pair as signed; read as unsigned, -1 would become 4294967295.
    b.addRational(exif, 37380, {{-1, 3}}, true);
    TIOParamsVals p;
    ASSERT_TRUE(readTiff(b.build(), p));
    EXPECT_EQ(p.EXIF_ORIENTATION, 6);
    EXPECT_EQ(p.TIFF_ORIENTATION, 6);
    // Unit 3 is the centimetre, so the value is converted to dots per inch: 72 * 2.54 = 182.88.
    // The whole-number DPIX cuts the fraction off and gives 182, not 183, while the unit field
    // still reports 3.
    EXPECT_DOUBLE_EQ(p.EXIF_XRESOLUTION, 72 * 2.54);
    EXPECT_EQ(p.DPIX, 182);
    EXPECT_EQ(p.EXIF_RESOLUTIONUNIT, 3);
    EXPECT_EQ(p.EXIF_FILESOURCE, 3);
    EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(0), 100);
    EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(1), 200);
    EXPECT_EQ(p.EXIF_COLORSPACE, 65535);
    EXPECT_EQ(p.EXIF_EXIFVERSION, "0230");
    EXPECT_DOUBLE_EQ(p.EXIF_EXPOSURETIME, 1.0);
    EXPECT_DOUBLE_EQ(p.EXIF_EXPOSUREBIASVALUE, -1.0 / 3);
    EXPECT_TRUE(p.EXIF_HASEXIF);
}

INSTANTIATE_TEST_SUITE_P(LittleAndBigEndian, ByteOrder, ::testing::Values(false, true));

TEST(ExifReader, AbsentTagsReadAsTheReadDefaults)
{
    TiffBuilder b;
    const int ifd0 = b.addDirectory();
    const int exif = b.addDirectory(false);
    b.addAscii(ifd0, 271, "Maker");
    b.addPointer(ifd0, kExifPointer, exif);
    // One entry is enough to have an EXIF directory that is read; the fields checked below have no
    // entry in it.
    b.addShort(exif, 34850, {2});
    TIOParamsVals p;
    ASSERT_TRUE(readTiff(b.build(), p));
    EXPECT_EQ(p.EXIF_MAKE, "Maker");
    // No orientation tag was written, so this 1 is a default. Code that must know whether the file
    // had the tag cannot decide it from this field.
    EXPECT_EQ(p.EXIF_ORIENTATION, 1);
    EXPECT_EQ(p.TIFF_ORIENTATION, 1);
    EXPECT_EQ(p.EXIF_EXPOSUREMODE, 0); // not the reset value -1
    EXPECT_EQ(p.EXIF_DIGITALZOOMRATIO, 0.0);
    EXPECT_EQ(p.EXIF_RESOLUTIONUNIT, 2);
    EXPECT_EQ(p.EXIF_GPSVERSIONID, "");
    EXPECT_EQ(p.EXIF_GPSALTITUDEREF, "0");
}

TEST(ExifReader, TextsKeepInlineZerosAndDropOneTrailingZero)
{
    TiffBuilder b;
    const int ifd0 = b.addDirectory();
    const int exif = b.addDirectory(false);
    const int gps = b.addDirectory(false);
    b.addPointer(ifd0, kExifPointer, exif);
    b.addPointer(ifd0, kGpsPointer, gps);
    // One UTF-16 character and its zero make 4 bytes, which still fit in the entry; the author
    // below needs an offset. Both paths must give text without the final zero.
    b.addWide(ifd0, 40091, u"T"); // 4 bytes, inline
    b.addWide(ifd0, 40093, u"Author \u00e9");
    // 8 bytes of character code and 5 of text. The code keeps its padding zeros, while the comment
    // starts at byte 8.
    b.addEntry(exif, 37510, 7, 13, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'e', 'l', 'l', 'o'});
    // With the final zero these are 6 bytes, too many for the entry, so the text is read through
    // an offset. That path drops one trailing zero and leaves the one in the middle.
    b.addAscii(ifd0, 305, std::string("ab\0cd", 5)); // zero inside stays
    b.addAscii(ifd0, 306, "abc");                    // 4 bytes: inline, the zero stays too
    b.addByte(gps, 0, 1, {2, 2, 0, 0});
    // "N" and its zero are 2 bytes and lie in the entry, so the zero stays in the field. Code
    // comparing such a reference must expect two characters.
    b.addAscii(gps, 19, "N");
    b.addAscii(gps, 21, "E");
    b.addShort(gps, 5, {1});
    b.addRational(gps, 2, {{10, 1}, {30, 1}, {15, 2}});
    TIOParamsVals p;
    ASSERT_TRUE(readTiff(b.build(), p));
    EXPECT_EQ(p.EXIF_XPTITLE, u"T");
    EXPECT_EQ(p.EXIF_XPAUTHOR, u"Author \u00e9");
    EXPECT_EQ(p.EXIF_USERCOMMENTCODE, std::string("ASCII\0\0\0", 8));
    EXPECT_EQ(p.EXIF_USERCOMMENT, "Hello");
    EXPECT_EQ(p.EXIF_SOFTWARE, std::string("ab\0cd", 5));
    EXPECT_EQ(p.EXIF_DATETIME, std::string("abc\0", 4));
    EXPECT_EQ(p.EXIF_GPSVERSIONID, "2.2.0.0");
    EXPECT_EQ(p.EXIF_GPSDESTLATITUDEREF, std::string("N\0", 2));
    EXPECT_EQ(p.EXIF_GPSDESTLONGITUDEREF, std::string("E\0", 2));
    EXPECT_EQ(p.EXIF_GPSALTITUDEREF, "1");
    EXPECT_DOUBLE_EQ(p.EXIF_GPSLATITUDESECONDS, 7.5);
}

TEST(ExifReader, ShortUserCommentIsTheCodeAlone)
{
    TiffBuilder b;
    const int ifd0 = b.addDirectory();
    const int exif = b.addDirectory(false);
    b.addPointer(ifd0, kExifPointer, exif);
    // 5 bytes are fewer than the 8 of a full character code, so all of them go to the code and no
    // text is left.
    b.addEntry(exif, 37510, 7, 5, {'A', 'B', 'C', 'D', 'E'});
    TIOParamsVals p;
    ASSERT_TRUE(readTiff(b.build(), p));
    EXPECT_EQ(p.EXIF_USERCOMMENTCODE, "ABCDE");
    EXPECT_EQ(p.EXIF_USERCOMMENT, "");
}

TEST(ExifReader, ValuesPastTheEndAreCutOrDropped)
{
    TiffBuilder b;
    const int ifd0 = b.addDirectory();
    b.addAscii(ifd0, 271, "Camera maker name");
    b.addRational(ifd0, 282, {{300, 1}});
    b.addRawEntry(ifd0, 272, 2, 0x100000, 8); // too long a text: ignored
    // The text is asked for from offset 8 on. Of its 1000 bytes only those up to the end of the
    // file exist, so the result has size - 8 characters.
    b.addRawEntry(ifd0, 305, 2, 1000, 8);     // runs past the end: cut short
    std::vector<uint8_t> bytes = b.build();
    // The rational comes last; cut the file after the low two bytes of its numerator.
    bytes.resize(bytes.size() - 6);
    // 300 is 0x012C, stored as 2C 01 00 00 with the denominator behind it. Removing 6 of the 8
    // bytes leaves 2C 01, so a last byte of 0x01 confirms that the cut fell inside the numerator.
    ASSERT_EQ(bytes.back(), 0x01);
    TIOParamsVals p;
    ASSERT_TRUE(readTiff(bytes, p));
    EXPECT_EQ(p.EXIF_MAKE, "Camera maker name");
    EXPECT_EQ(p.EXIF_MODEL, "");
    EXPECT_EQ(p.EXIF_SOFTWARE.size(), bytes.size() - 8);
    EXPECT_EQ(p.EXIF_XRESOLUTION, 0.0); // the pair is not all there
}

TEST(ExifReader, ChainLoopEndsTheWalk)
{
    TiffBuilder b;
    const int ifd0 = b.addDirectory();
    const int ifd1 = b.addDirectory();
    b.addAscii(ifd0, 271, "Zero");
    b.addAscii(ifd1, 271, "First");
    // The second directory now names the first as its successor, so a walk that does not remember
    // where it has been would never end.
    b.setNextOffset(ifd1, b.directoryOffset(ifd0));
    const std::vector<uint8_t> bytes = b.build();
    for (int page : {0, 1}) {
        TIOParamsVals p;
        p.SetImageIndex(page);
        ASSERT_TRUE(readTiff(bytes, p));
        EXPECT_EQ(p.EXIF_MAKE, page == 0 ? "Zero" : "First");
        EXPECT_EQ(p.TIFF_IMAGECOUNT, 2);
    }
    TIOParamsVals p;
    // The walk stops at the directory it has already seen, so two pages exist. Index 2 has to fail
    // and not wrap round to the first page.
    p.SetImageIndex(2);
    EXPECT_FALSE(readTiff(bytes, p));
}

TEST(ExifReader, BrokenHeadersFailTheRead)
{
    TiffBuilder b;
    b.addAscii(b.addDirectory(), 271, "X");
    const std::vector<uint8_t> good = b.build();
    std::vector<uint8_t> wrongMark = good;
    wrongMark[0] = 'X';
    std::vector<uint8_t> zeroOffset = good;
    // Bytes 4 to 7 hold the offset of the first directory; zero means there is none, though the
    // header itself is well formed.
    std::fill(zeroOffset.begin() + 4, zeroOffset.begin() + 8, 0);
    struct Case {
        const std::vector<uint8_t>& bytes;
        bool aborts;
    };
    // Both reads return false, and only the flag tells them apart: a wrong byte-order mark sets
    // it, a missing first directory does not.
    for (const Case& c : {Case {wrongMark, true}, Case {zeroOffset, false}}) {
        TIOParamsVals p;
        bool aborting = false;
        TIEMemoryStream stream(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(TIFFReadStreamMetadata(
            stream, p, TIFFMetadataReadOptions {false, true, nullptr, &aborting}));
        EXPECT_EQ(p.EXIF_MAKE, "");
        EXPECT_EQ(aborting, c.aborts);
    }
}

TEST(ExifSearch, FindsTheFirstHeaderWithinTheWindow)
{
    std::vector<uint8_t> file(0x300, 0);
    // The bytes after "II" are 0x52 0x4F in place of the usual 42, so the search has to accept
    // this header variant too.
    const uint8_t orf[8] = {'I', 'I', 0x52, 0x4F, 8, 0, 0, 0};
    std::copy(orf, orf + 8, file.begin() + 0x100);
    TIEMemoryStream stream(file.data(), file.size());
    stream.Seek(0x10);
    // The header lies at 0x100 and the search starts at 0x10, hence 0x100 - 0x10 = 0xF0. A caller
    // must add its own position to get a place in the file.
    EXPECT_EQ(IESearchEXIFInfo(stream), 0xF0); // relative to the position
    EXPECT_EQ(stream.Position(), 0x10);

    // A first-directory offset past the end of the stream is not a header.
    file[0x104] = 0xFF;
    file[0x105] = 0xFF;
    TIEMemoryStream past(file.data(), file.size());
    EXPECT_EQ(IESearchEXIFInfo(past), -1);
}

TEST(ExifSearch, LooksNoFurtherThan128KiB)
{
    std::vector<uint8_t> small(40 * 1024, 0x11);
    TIEMemoryStream s1(small.data(), small.size());
    EXPECT_EQ(IESearchEXIFInfo(s1), -1);

    std::vector<uint8_t> big(200 * 1024, 0);
    const uint8_t mm[8] = {'M', 'M', 0, 42, 0, 0, 0, 8};
    // Eight bytes from window - 7 end one byte past the window, so the header is not found.
    // Starting at window - 8, the second copy ends exactly with the window and counts.
    std::copy(mm, mm + 8, big.begin() + kExifSearchWindow - 7); // straddles the window's end
    TIEMemoryStream s2(big.data(), big.size());
    EXPECT_EQ(IESearchEXIFInfo(s2), -1);
    std::copy(mm, mm + 8, big.begin() + kExifSearchWindow - 8);
    TIEMemoryStream s3(big.data(), big.size());
    EXPECT_EQ(IESearchEXIFInfo(s3), int64_t(kExifSearchWindow - 8));
}

// A RAW-like file: 0x200 bytes of its own header, then the TIFF structure; every offset counts
// from the TIFF header.
TEST(ExifLoadFromTiff, OffsetsCountFromTheHeaderFound)
{
    TiffBuilder b;
    const int ifd0 = b.addDirectory();
    const int ifd1 = b.addDirectory();
    const int exif = b.addDirectory(false);
    const int gps = b.addDirectory(false);
    b.addAscii(ifd0, 271, "RawMaker");
    b.addRational(ifd0, 282, {{240, 1}});
    b.addRational(ifd0, 283, {{240, 1}});
    b.addPointer(ifd0, kExifPointer, exif);
    b.addPointer(ifd0, kGpsPointer, gps);
    b.addRational(exif, 33437, {{28, 10}});
    b.addAscii(gps, 1, "S");
    b.addShort(ifd1, 259, {6});
    b.addJpegThumbnail(ifd1, makeJpeg(160, 120, 200, 10, 10));
    // The filler moves every absolute position by 0x200 while the offsets in the structure stay as
    // built, so forgetting to add the base would read filler or the wrong entries.
    std::vector<uint8_t> file(0x200, 0x5A);
    const std::vector<uint8_t> tiff = b.build();
    file.insert(file.end(), tiff.begin(), tiff.end());

    TIEMemoryStream stream(file.data(), file.size());
    ASSERT_EQ(IESearchEXIFInfo(stream), 0x200);
    // The loader takes the current position as the base of all offsets, so the stream must stand
    // on the header before the call; afterwards it stands there again.
    stream.Seek(0x200);
    TIOParamsVals p;
    EXPECT_TRUE(IELoadEXIFFromTIFF(stream, p));
    EXPECT_EQ(stream.Position(), 0x200);
    EXPECT_TRUE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.EXIF_MAKE, "RawMaker");
    EXPECT_DOUBLE_EQ(p.EXIF_FNUMBER, 2.8);
    EXPECT_EQ(p.EXIF_GPSLATITUDEREF, std::string("S\0", 2));
    EXPECT_EQ(p.DPIX, 240);
    ASSERT_TRUE(p.EXIF_Thumbnail);
    EXPECT_EQ(p.EXIF_Thumbnail->Width(), 160); // IFD0 has no image: the IFD1 one
    EXPECT_EQ(p.EXIF_Thumbnail->Height(), 120);
    // JPEG is lossy, so the red of the middle pixel may differ from 200 by up to 4.
    EXPECT_NEAR(p.EXIF_Thumbnail->GetPixelRGB(80, 60).r, 200, 4);
}

TEST(ExifLoadFromTiff, ThumbnailsAreBoundedAndMustLieInsideTheStream)
{
    struct Case {
        int width, height;
        bool truncate;
        bool expectImage;
    };
    // 400 is still accepted as a width and 401 is not, even with a height of only 100. In the last
    // case the size is fine but the file ends 10 bytes early.
    for (const Case c : {Case {400, 300, false, true}, Case {401, 100, false, false},
             Case {160, 120, true, false}}) {
        TiffBuilder b;
        const int ifd0 = b.addDirectory();
        b.addShort(ifd0, 259, {6});
        b.addJpegThumbnail(ifd0, makeJpeg(c.width, c.height, 0, 0, 255));
        std::vector<uint8_t> bytes = b.build();
        if (c.truncate)
            bytes.resize(bytes.size() - 10);
        TIEMemoryStream stream(bytes.data(), bytes.size());
        TIOParamsVals p;
        IELoadEXIFFromTIFF(stream, p);
        ASSERT_TRUE(p.EXIF_Thumbnail);
        // A refused thumbnail still leaves a bitmap object, only an empty one, so callers have to
        // test IsEmpty and not just the pointer.
        EXPECT_EQ(!p.EXIF_Thumbnail->IsEmpty(), c.expectImage) << c.width << "x" << c.height;
    }
}

TEST(ExifLoadFromTiff, UncompressedThumbnailGoesThroughLibtiff)
{
    // Two rows of two RGB pixels: red and green, then blue and white, 2 * 2 * 3 = 12 bytes as the
    // strip length below says.
    const std::vector<uint8_t> pixels {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // The strip offset is known only after the layout, so the structure is built twice: a draft
    // with offset 0 to find the pixels, then the real one. The offset is a single LONG inside its
    // entry, so its value does not shift anything.
    auto build = [&](uint32_t stripOffset) {
        TiffBuilder b;
        const int d = b.addDirectory();
        b.addShort(d, 256, {2});
        b.addShort(d, 257, {2});
        b.addShort(d, 258, {8, 8, 8});
        b.addShort(d, 259, {1});
        b.addShort(d, 262, {2});
        b.addLong(d, 273, {stripOffset});
        b.addShort(d, 277, {3});
        b.addShort(d, 278, {2});
        b.addLong(d, 279, {12});
        b.addByte(d, 50000, 7, pixels); // the strip itself, laid out behind the directory
        return b.build();
    };
    const std::vector<uint8_t> draft = build(0);
    const auto at = std::search(draft.begin(), draft.end(), pixels.begin(), pixels.end());
    ASSERT_NE(at, draft.end());
    const std::vector<uint8_t> bytes = build(static_cast<uint32_t>(at - draft.begin()));
    TIEMemoryStream stream(bytes.data(), bytes.size());
    TIOParamsVals p;
    IELoadEXIFFromTIFF(stream, p);
    ASSERT_TRUE(p.EXIF_Thumbnail);
    ASSERT_EQ(p.EXIF_Thumbnail->Width(), 2);
    EXPECT_EQ(p.EXIF_Thumbnail->GetPixelRGB(0, 0), CreateRGB(255, 0, 0));
    EXPECT_EQ(p.EXIF_Thumbnail->GetPixelRGB(1, 0), CreateRGB(0, 255, 0));
    EXPECT_EQ(p.EXIF_Thumbnail->GetPixelRGB(0, 1), CreateRGB(0, 0, 255));
}

TEST(ExifLoadFromTiff, AllBlackFirstThumbnailFallsBackToTheSecond)
{
    TiffBuilder b;
    const int ifd0 = b.addDirectory();
    const int ifd1 = b.addDirectory();
    b.addShort(ifd0, 259, {6});
    // The black image decodes without error, so it is its content that makes the loader go on to
    // the second directory; width 32 instead of 64 shows which one was taken.
    b.addJpegThumbnail(ifd0, makeJpeg(64, 48, 0, 0, 0));
    b.addShort(ifd1, 259, {6});
    b.addJpegThumbnail(ifd1, makeJpeg(32, 24, 255, 255, 255));
    const std::vector<uint8_t> bytes = b.build();
    TIEMemoryStream stream(bytes.data(), bytes.size());
    TIOParamsVals p;
    IELoadEXIFFromTIFF(stream, p);
    ASSERT_TRUE(p.EXIF_Thumbnail);
    EXPECT_EQ(p.EXIF_Thumbnail->Width(), 32);
}

TEST(ExifStandardBuffer, ReadsFieldsAndTheTurnedIfd1Thumbnail)
{
    TiffBuilder b(true);
    const int ifd0 = b.addDirectory();
    const int ifd1 = b.addDirectory();
    b.addAscii(ifd0, 270, "Caption");
    b.addShort(ifd0, 274, {6});
    b.addRational(ifd0, 282, {{300, 1}});
    b.addShort(ifd1, 259, {6});
    b.addJpegThumbnail(ifd1, makeJpeg(160, 120, 50, 100, 150));
    const std::vector<uint8_t> block = asStandardBuffer(b.build());
    TIOParamsVals p;
    ASSERT_TRUE(LoadEXIFFromStandardBuffer(block.data(), block.size(), p));
    EXPECT_TRUE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.EXIF_IMAGEDESCRIPTION, "Caption");
    EXPECT_EQ(p.EXIF_ORIENTATION, 6);
    EXPECT_EQ(p.DPIX, 300);
    ASSERT_TRUE(p.EXIF_Thumbnail);
    // Orientation 6 asks for a quarter turn, so the stored 160x120 thumbnail comes out as 120x160.
    // The orientation field itself keeps the value 6.
    EXPECT_EQ(p.EXIF_Thumbnail->Width(), 120);
    EXPECT_EQ(p.EXIF_Thumbnail->Height(), 160);
}

TEST(ExifStandardBuffer, RefusesOtherBlocksWithoutChangingTheRecord)
{
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    const std::vector<uint8_t> notExif(xmp.begin(), xmp.end());
    // One byte short of the prefix: the second zero is missing, so the length has to be checked
    // before six bytes are compared.
    const std::vector<uint8_t> shortBlock {'E', 'x', 'i', 'f', 0};
    for (const auto& block : {notExif, shortBlock}) {
        TIOParamsVals p;
        EXPECT_FALSE(LoadEXIFFromStandardBuffer(block.data(), block.size(), p));
        EXPECT_FALSE(p.EXIF_HASEXIF);
        // Still the reset value. Had the fields been read or given their read defaults, this would
        // be 0.
        EXPECT_EQ(p.EXIF_EXPOSUREMODE, -1);
    }
}

TEST(ExifStandardBuffer, BrokenStructureStillMarksExifWithResetValues)
{
    // The prefix and the TIFF header are valid, but the first-directory offset is 0, so there is
    // nothing to read. The call still succeeds and marks the record as having EXIF.
    const std::vector<uint8_t> block {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0, 0, 0, 0};
    TIOParamsVals p;
    p.EXIF_MAKE = "Before";
    ASSERT_TRUE(LoadEXIFFromStandardBuffer(block.data(), block.size(), p));
    EXPECT_TRUE(p.EXIF_HASEXIF);
    // The old make must not survive, or it would pass for data of this block; the record is reset
    // before the structure is examined.
    EXPECT_EQ(p.EXIF_MAKE, "");
    EXPECT_EQ(p.EXIF_EXPOSUREMODE, -1);
}

} // namespace
