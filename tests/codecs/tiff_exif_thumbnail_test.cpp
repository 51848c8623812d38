// The EXIF thumbnail directory (IFD1) that the TIFF writer appends to the EXIF block.

#include "codecs/exif_standard_buffer_writer.h"
#include "codecs/jpeg_writer.h"
#include "codecs/tiff_exif_thumbnail.h"
#include "metadata/io_params_vals.h"
#include "tests/codecs/tiff_layout_reader.h"
#include "tests/codecs/writer_test_support.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using namespace pelmora::test;

// Checks that a thumbnail in the EXIF record ends up as a second directory holding a complete JPEG
// stream. Both tests start from the same small record and add a 32 x 24 thumbnail. The first
// builds the EXIF block in memory, follows the link from IFD0 to IFD1 and decodes the stream IFD1
// points at. The second saves a whole JPEG file and has exiftool find and extract the thumbnail,
// so it is skipped where that program is not installed.
void exifRecord(TIOParamsVals& params)
{
    params.EXIF_HASEXIF = true;
    params.EXIF_MAKE = "Canon";
    params.EXIF_SOFTWARE = "Pelmora v1.1";
    params.EXIF_EXIFVERSION = "0220";
}

TEST(TiffExifThumbnail, AppendsAnOldStyleJpegDirectoryLinkedAfterIfd0)
{
    TIOParamsVals params;
    exifRecord(params);
    params.EXIF_Thumbnail = std::make_unique<TIEBitmap>(gradientBitmap(32, 24));
    const std::vector<uint8_t> block = SaveEXIFToStandardBuffer(params, TIFFExifThumbnailWriter());
    ASSERT_TRUE(CheckEXIFFromStandardBuffer(block.data(), block.size()));
    // The six bytes "Exif\0\0" come before the TIFF header. Offsets in the directories count from
    // that header, so cutting the prefix off lets them index the layout's bytes directly.
    TiffLayout layout(std::vector<uint8_t>(block.begin() + 6, block.end()));
    ASSERT_TRUE(layout.littleEndianHeader());
    const RawDirectory ifd0 = layout.directory(layout.firstDirectory());
    // A next link of 0 ends the chain; going on with it would read the header as a directory.
    ASSERT_NE(ifd0.next, 0u);
    const RawDirectory ifd1 = layout.directory(ifd0.next);
    EXPECT_EQ(ifd1.next, 0u);
    EXPECT_EQ(ifd1.find(256)->value, 32u);
    EXPECT_EQ(ifd1.find(257)->value, 24u);
    EXPECT_EQ(ifd1.find(259)->value, 6u);
    EXPECT_EQ(ifd1.find(262)->value, 6u);
    EXPECT_EQ(ifd1.find(296)->value, 2u);
    // The thumbnail's record has no resolution; a resolution of 0 means nothing, so the
    // default one stands in.
    EXPECT_EQ(layout.rational(*ifd1.find(282)), (std::pair<uint32_t, uint32_t> {300, 1}));
    EXPECT_EQ(ifd1.find(34665), nullptr); // the thumbnail's record carries no EXIF
    // Tags 513 and 514 give the stream's offset and length. The bound is asserted before the
    // slice, because iterators past the end would be undefined behaviour.
    const uint32_t start = ifd1.find(513)->value, length = ifd1.find(514)->value;
    ASSERT_LE(size_t {start} + length, layout.bytes().size());
    const std::vector<uint8_t> jpeg(
        layout.bytes().begin() + start, layout.bytes().begin() + start + length);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[length - 1], 0xD9);
    const DecodedJpeg decoded = decodeJpeg(jpeg);
    EXPECT_EQ(decoded.jpegColorSpace, JCS_YCbCr);
    EXPECT_LE(maxRgbError(*params.EXIF_Thumbnail, decoded.pixels), 40); // quality 80, 2x2 chroma

    // The pointer stays set here and only the bitmap is emptied, so this covers a thumbnail object
    // without a picture: IFD0 must then end the chain.
    params.EXIF_Thumbnail->FreeImage(); // the program empties it before every save
    const std::vector<uint8_t> bare = SaveEXIFToStandardBuffer(params, TIFFExifThumbnailWriter());
    TiffLayout bareLayout(std::vector<uint8_t>(bare.begin() + 6, bare.end()));
    EXPECT_EQ(bareLayout.directory(bareLayout.firstDirectory()).next, 0u);
}

TEST(TiffExifThumbnail, ExiftoolFindsTheThumbnailOfASavedJpeg)
{
    if (!haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool not installed";
    TempDir dir;
    TIEBitmap bitmap = gradientBitmap(64, 48);
    TIOParamsVals params;
    exifRecord(params);
    params.EXIF_Thumbnail = std::make_unique<TIEBitmap>(gradientBitmap(32, 24));
    TProgressRec progress;
    const std::string path = (dir / "thumb.jpg").string();
    SaveToFileJpeg(path, bitmap, params, progress);
    const std::string out = runCommand(
        "exiftool -a -s -G1 -Warning -Error -Compression -ThumbnailLength " + shellQuote(path));
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
    EXPECT_NE(out.find("JPEG (old-style)"), std::string::npos) << out;
    const std::string thumbnail = runCommand("exiftool -b -ThumbnailImage " + shellQuote(path));
    // Stops before decoding when exiftool printed nothing or just a short message instead of image
    // data.
    ASSERT_GT(thumbnail.size(), 100u);
    const std::vector<uint8_t> bytes(thumbnail.begin(), thumbnail.end());
    EXPECT_EQ(decodeJpeg(bytes).width, 32);
}

} // namespace
} // namespace pelmora
