// A TIFF file that carries a big-endian maker note is big-endian throughout: readers decode a
// note without a byte-order mark of its own in the order of the file around it. Everything
// else of the file must read back exactly as from the little-endian file the writer makes
// otherwise, 16-bit samples and appended pages included; libtiff is the judge.
#include "codecs/exif_standard_buffer_writer.h"
#include "codecs/tiff_exif_thumbnail.h"
#include "codecs/tiff_lzw_encoder.h"
#include "codecs/tiff_writer.h"
#include "metadata/exif_standard_buffer.h"
#include "metadata/io_params_vals.h"
#include "tests/codecs/tiff_layout_reader.h"
#include "tests/codecs/writer_test_support.h"
#include "tests/support/camera_exif.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pelmora {
namespace {

using namespace pelmora::test;
using C = TIOTIFFCompression;

// A record as a conversion leaves it for a camera JPEG whose EXIF block is `camera`'s.
void loadCamera(const CameraExif& camera, TIOParamsVals& record)
{
    const std::vector<uint8_t> block = test::exifApp1Payload(camera.tiff());
    ASSERT_TRUE(LoadEXIFFromStandardBuffer(block.data(), block.size(), record));
    // The thumbnail picture read from the block is dropped; the test of the thumbnail directory
    // puts one of its own in its place.
    if (record.EXIF_Thumbnail)
        record.EXIF_Thumbnail->FreeImage();
    record.EXIF_HASEXIF = true;
    record.TIFF_LZWCOMPFUNC = TIFFLZWCompress;
}

std::vector<uint8_t> saveTiff(const TIEBitmap& bitmap, TIOParamsVals& params)
{
    TIEMemoryStream stream;
    TProgressRec progress;
    // The writer takes a pointer to a bitmap it may change, so it gets a copy. One case's bitmap
    // is saved once for each byte order, and a change made by the first save would spoil the
    // comparison.
    TIEBitmap copy(bitmap);
    EXPECT_EQ(TIFFWriteStream(stream, false, &copy, params, progress), 1);
    return stream.takeBuffer();
}

// The first two channels have high and low bytes that differ at most positions, so swapped samples
// show. At x = 1, y = 0 the pixel is 1601, 64558, 65535, and 1601 is 0x0641, which read in the
// other order is 0x4106. The third channel jumps between 0 and 65535, the largest step a predictor
// can meet.
TIEBitmap deepBitmap(int width, int height)
{
    TIEBitmap deep(width, height, TIEPixelFormat::ie48RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t rgb[3] = {
                uint16_t(x * 1601 + y * 7), uint16_t(65535 - x * 977), uint16_t((x % 2) * 65535)};
            // The row is addressed in bytes: six of them hold one pixel's three samples, in the
            // machine's own byte order.
            std::memcpy(deep.ScanLine(y) + x * 6, rgb, 6);
        }
    return deep;
}

TIEBitmap greyDeepBitmap(int width, int height)
{
    TIEBitmap grey(width, height, TIEPixelFormat::ie16g);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // In the 24-pixel rows the value passes 65535 from x = 22 on and the cast wraps it: 22
            // * 3001 + 1 is 66023, stored as 487.
            const uint16_t v = uint16_t(x * 3001 + y * 255 + 1);
            std::memcpy(grey.ScanLine(y) + x * 2, &v, 2);
        }
    return grey;
}

// All three channels are equal, so a file with one sample per pixel loses no colour; the writer
// only has to widen the 8-bit values to 16 bits.
TIEBitmap greyPicture(int width, int height)
{
    TIEBitmap grey(width, height, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto v = static_cast<uint8_t>(x * 13 + y * 5);
            grey.SetPixelRGB(x, y, CreateRGB(v, v, v));
        }
    return grey;
}

TEST(TiffByteOrder, WhichFilesAreBigEndian)
{
    struct Case {
        const char* name;
        bool cameraBigEndian;
        const char* makerNote;
        bool dropExif;
        bool bigEndian;
    };
    // The note decides, not the camera: a big-endian camera without a note still gives a
    // little-endian file, and so does a big-endian note that was removed with its EXIF.
    const Case cases[] = {
        {"big-endian note", true, "canon", false, true},
        {"big-endian note with a header of its own", true, "nikon", false, true},
        {"little-endian note", false, "canon", false, false},
        {"big-endian camera without a note", true, "", false, false},
        {"big-endian note, EXIF removed", true, "canon", true, false},
    };
    const TIEBitmap picture = gradientBitmap(8, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIOParamsVals params;
        loadCamera(CameraExif {c.cameraBigEndian, c.makerNote}, params);
        if (c.dropExif) {
            // The reset takes the loaded EXIF away and the flag then goes back on, so this case
            // differs from the first by the lost note and not by the flag.
            params.ResetInfo();
            params.EXIF_HASEXIF = true;
        }
        const TiffLayout layout(saveTiff(picture, params));
        EXPECT_EQ(layout.bigEndian(), c.bigEndian);
    }
}

TEST(TiffByteOrder, EveryLayoutReadsBackAsFromALittleEndianFile)
{
    TIEBitmap deepWithAlpha = deepBitmap(24, 7);
    for (int x = 0; x < 24; ++x)
        deepWithAlpha.AlphaChannel().ScanLine(3)[x] = static_cast<uint8_t>(x * 10);
    struct Case {
        const char* name;
        TIEBitmap bitmap;
        C compression;
        int bits;
        int samples;
    };
    const Case cases[] = {
        {"48-bit LZW (predictor)", deepBitmap(24, 7), C::ioTIFF_LZW, 16, 3},
        {"48-bit Deflate (predictor)", deepBitmap(24, 7), C::ioTIFF_ZIP, 16, 3},
        {"48-bit with alpha", deepWithAlpha, C::ioTIFF_UNCOMPRESSED, 16, 3},
        {"16-bit grey", greyDeepBitmap(24, 7), C::ioTIFF_PACKBITS, 16, 1},
        {"16-bit grey from 8-bit data", greyPicture(24, 7), C::ioTIFF_UNCOMPRESSED, 16, 1},
        {"8-bit RGB LZW", gradientBitmap(24, 7), C::ioTIFF_LZW, 8, 3},
        {"4-bit palette", gradientBitmap(24, 7), C::ioTIFF_PACKBITS, 4, 1},
        {"bilevel G4", gradientBitmap(24, 7), C::ioTIFF_G4FAX, 1, 1},
        {"JPEG", gradientBitmap(24, 16), C::ioTIFF_JPEG, 8, 3},
        {"old-style JPEG", gradientBitmap(24, 16), C::ioTIFF_OLDJPEG, 8, 3},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The samples as libtiff decodes them (libtiff's JPEG decoding gives whole pictures
        // only), and its RGBA rendering.
        std::vector<std::vector<std::vector<uint8_t>>> rows;
        std::vector<std::vector<uint32_t>> rgba;
        // Little-endian goes first, so index 0 of rows and rgba is the reference and index 1 the
        // big-endian file.
        for (bool bigEndian : {false, true}) {
            TIOParamsVals params;
            loadCamera(CameraExif {bigEndian, "canon"}, params);
            params.TIFF_COMPRESSION = c.compression;
            params.BITSPERSAMPLE = c.bits;
            params.SAMPLESPERPIXEL = c.samples;
            const std::vector<uint8_t> bytes = saveTiff(c.bitmap, params);
            // Two files of the same order would compare equal and prove nothing, so the order is
            // settled before the samples are looked at.
            ASSERT_EQ(TiffLayout(bytes).bigEndian(), bigEndian);
            const std::filesystem::path path = dir / (bigEndian ? "mm.tif" : "ii.tif");
            writeFile(path, bytes);
            rows.push_back(readTiffScanlines(path));
            const auto pages = readTiffPages(path);
            ASSERT_EQ(pages.size(), 1u);
            rgba.push_back(pages[0].rgba);
            if (bigEndian)
                expectCleanRead(path);
        }
        const bool jpeg = c.compression == C::ioTIFF_JPEG || c.compression == C::ioTIFF_OLDJPEG;
        // For the two JPEG compressions there are no scanlines, the next comparison holds between
        // empty lists and the RGBA pages carry the check. For the other layouts an empty list is a
        // failure.
        EXPECT_EQ(rows[0].empty(), jpeg);
        EXPECT_EQ(rows[1], rows[0]);
        ASSERT_FALSE(rgba[0].empty());
        EXPECT_EQ(rgba[1], rgba[0]);
    }
}

// A page inserted into a big-endian file takes the file's order; one of the other order would
// read as nonsense counts and offsets.
TEST(TiffByteOrder, PagesGoIntoABigEndianFileInItsOrder)
{
    TIOParamsVals camera;
    loadCamera(CameraExif {true, "canon"}, camera);
    TIEMemoryStream stream(saveTiff(gradientBitmap(10, 6), camera));
    const TIEBitmap grey = greyDeepBitmap(12, 5);
    TIEBitmap page(grey);
    // This record has no camera note, so the new page's byte order can come only from the file it
    // joins.
    TIOParamsVals params;
    params.BITSPERSAMPLE = 16;
    params.SAMPLESPERPIXEL = 1;
    // Index 0 puts the new page in front, so below it is page 0 with width 12 and the camera's
    // page of width 10 follows.
    params.TIFF_IMAGEINDEX = 0;
    bool aborted = false;
    TProgressRec progress;
    progress.Aborting = &aborted;
    stream.Seek(0);
    EXPECT_EQ(TIFFWriteStream(stream, true, &page, params, progress), 2);
    EXPECT_FALSE(aborted);

    TempDir dir;
    writeFile(dir / "pages.tif", stream.buffer());
    EXPECT_TRUE(TiffLayout(stream.buffer()).bigEndian());
    const auto pages = readTiffPages(dir / "pages.tif");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, 12u);
    EXPECT_EQ(pages[1].width, 10u);
    const auto rows = readTiffScanlines(dir / "pages.tif");
    ASSERT_EQ(rows.size(), 5u);
    // Twelve samples of two bytes make the 24 bytes of a row. libtiff hands 16-bit samples over in
    // the machine's order, so they compare directly with the bitmap's memory.
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(std::memcmp(rows[size_t(y)].data(), grey.ScanLine(y), 24), 0) << "row " << y;
    expectCleanRead(dir / "pages.tif");
}

// The EXIF block of a JPEG file keeps the note's byte order, its thumbnail directory too.
TEST(TiffByteOrder, AJpegBlocksThumbnailFollowsTheBigEndianNote)
{
    TIOParamsVals params;
    loadCamera(CameraExif {true, "canon"}, params);
    params.EXIF_Thumbnail = std::make_unique<TIEBitmap>(gradientBitmap(32, 24));
    const std::vector<uint8_t> block = SaveEXIFToStandardBuffer(params, TIFFExifThumbnailWriter());
    // The block opens with the six bytes "Exif" and two zeros; the TIFF header comes after them,
    // and offsets in the structure count from that header.
    const TiffLayout layout(std::vector<uint8_t>(block.begin() + 6, block.end()));
    ASSERT_TRUE(layout.bigEndian());
    const RawDirectory ifd0 = layout.directory(layout.firstDirectory());
    // A next offset of 0 would mean that the block has no second directory, the one that describes
    // the thumbnail.
    ASSERT_NE(ifd0.next, 0u);
    const RawDirectory ifd1 = layout.directory(ifd0.next);
    ASSERT_NE(ifd1.find(513), nullptr);
    ASSERT_NE(ifd1.find(514), nullptr);
    EXPECT_EQ(ifd1.find(256)->value, 32u);
    const uint32_t start = ifd1.find(513)->value, length = ifd1.find(514)->value;
    // The sum is made in size_t because two 32-bit numbers could wrap: 0xFFFFFFF0 + 0x20 would
    // come out as 0x10 and pass.
    ASSERT_LE(size_t {start} + length, layout.bytes().size());
    const std::vector<uint8_t> jpeg(
        layout.bytes().begin() + start, layout.bytes().begin() + start + length);
    // JPEG is lossy, so the thumbnail has to come close to the picture, not match it.
    EXPECT_LE(maxRgbError(*params.EXIF_Thumbnail, decodeJpeg(jpeg).pixels), 40);
}

} // namespace
} // namespace pelmora
