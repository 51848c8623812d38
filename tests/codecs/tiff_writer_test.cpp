// The TIFF writer judged by libtiff (decoding every compression, photometric and depth),
// tiffinfo and exiftool, and by reading the file layout back entry by entry.

#include "codecs/tiff_lzw_encoder.h"
#include "codecs/tiff_strip_writer.h"
#include "codecs/tiff_writer.h"
#include "metadata/io_params_vals.h"
#include "tests/codecs/tiff_layout_reader.h"
#include "tests/codecs/writer_test_support.h"
#include "tests/support/libtiff_decode.h"
#include "tests/support/limited_stream.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

namespace pelmora {
namespace {

using namespace pelmora::test;
using C = TIOTIFFCompression;

// Saves small pictures through the TIFF writer and judges each file from two sides: the raw
// directory entries as they lie in the bytes, and the pixels that libtiff decodes. Most tests go
// through save(), which writes a file into a temporary directory and returns its path, layout and
// first directory together; tests of page insertion, missing bitmaps and short writes call
// TIFFWriteStream on a stream instead. Lossless choices must give back exact samples, while JPEG
// and quantized pictures get a tolerance. External programs add a further opinion where they are
// installed.
struct Saved {
    std::filesystem::path path;
    TiffLayout layout;
    RawDirectory ifd0;
};

// Saves through the file-level writer and reads the layout back.
Saved save(const TempDir& dir, const std::string& name, TIEBitmap& bitmap, TIOParamsVals& params)
{
    // This changes the caller's record, so a test that needs the writer without this hook has to
    // bypass save().
    params.TIFF_LZWCOMPFUNC = TIFFLZWCompress;
    TProgressRec progress;
    const std::filesystem::path path = dir / name;
    SaveToFileTIFF(path.string(), bitmap, params, progress);
    TiffLayout layout(readFile(path));
    EXPECT_TRUE(layout.littleEndianHeader());
    // The directory is read while the layout still owns the bytes. It copies its entries, so
    // moving the layout afterwards does not affect it.
    RawDirectory ifd0 = layout.directory(layout.firstDirectory());
    return {path, std::move(layout), std::move(ifd0)};
}

// Returns the entry's four value bytes as one number. A single SHORT reads correctly because the
// little-endian value comes first and zero padding follows: 05 00 00 00 gives 5. Where the values
// do not fit in four bytes the result is their offset. A missing tag records a failure and yields
// 0, so the test goes on.
uint32_t tagValue(const RawDirectory& d, uint16_t tag)
{
    const RawEntry* e = d.find(tag);
    EXPECT_NE(e, nullptr) << "tag " << tag;
    return e != nullptr ? e->value : 0;
}

// Decodes an entry's values as 16-bit numbers, wherever they are stored: {2, 2} fits inline, {8,
// 8, 8} takes six bytes and lies at an offset. The low byte comes first, which matches the
// little-endian header that save() expects. A missing tag gives an empty list, which then fails
// the caller's comparison.
std::vector<uint16_t> shorts(const TiffLayout& layout, const RawDirectory& d, uint16_t tag)
{
    std::vector<uint16_t> values;
    const RawEntry* e = d.find(tag);
    if (e == nullptr)
        return values;
    const std::vector<uint8_t> bytes = layout.value(*e);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        values.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return values;
}

// Finds the largest difference in a single colour channel over the whole picture; alpha is not
// compared. The loops follow the bitmap's size, so a page of another size has to be caught by a
// separate check of its dimensions.
int maxPageError(const TIEBitmap& bitmap, const TiffPage& page)
{
    int worst = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TRGB c = bitmap.GetPixelRGB(x, y);
            const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
            worst = std::max({worst, std::abs(page.r(ux, uy) - c.r), std::abs(page.g(ux, uy) - c.g),
                std::abs(page.b(ux, uy) - c.b)});
        }
    return worst;
}

TEST(TiffWriter, EveryCompressionChoiceOfTheProgramReadsBack)
{
    struct Case {
        C request;
        uint16_t tag;
        int tolerance;
    };
    // Each row gives the requested compression, the value expected in tag 259 and the allowed
    // channel error. The picture is in colour, so the fax requests expect 1. ZIP, DEFLATE and ZIP2
    // share one tag value and differ only in how the data is prepared.
    const Case cases[]
        = {{C::ioTIFF_UNCOMPRESSED, 1, 0}, {C::ioTIFF_CCITT1D, 1, 0}, {C::ioTIFF_G3FAX1D, 1, 0},
            {C::ioTIFF_G3FAX2D, 1, 0}, {C::ioTIFF_G4FAX, 1, 0}, {C::ioTIFF_LZW, 5, 0},
            {C::ioTIFF_OLDJPEG, 6, 24}, {C::ioTIFF_JPEG, 7, 24}, {C::ioTIFF_PACKBITS, 32773, 0},
            {C::ioTIFF_ZIP, 32946, 0}, {C::ioTIFF_DEFLATE, 32946, 0}, {C::ioTIFF_ZIP2, 32946, 0}};
    TempDir dir;
    TIEBitmap bitmap = gradientBitmap(37, 23);
    std::vector<uint8_t> uncompressed;
    for (const Case& c : cases) {
        TIOParamsVals params;
        params.TIFF_COMPRESSION = c.request;
        const std::string name = "c" + std::to_string(static_cast<int>(c.request)) + ".tif";
        Saved saved = save(dir, name, bitmap, params);
        EXPECT_EQ(tagValue(saved.ifd0, 259), c.tag) << name;
        const std::vector<TiffPage> pages = readTiffPages(saved.path);
        ASSERT_EQ(pages.size(), 1u) << name;
        // An empty pixel buffer means libtiff could not decode the page, so the comparison below
        // must not run on it.
        ASSERT_FALSE(pages[0].rgba.empty()) << name;
        EXPECT_LE(maxPageError(bitmap, pages[0]), c.tolerance) << name;
        expectCleanRead(saved.path);
        // The uncompressed case has to stay first in the table: the fax cases after it are
        // compared with the bytes kept here.
        if (c.request == C::ioTIFF_UNCOMPRESSED)
            uncompressed = saved.layout.bytes();
        if (c.tag == 1) { // the fax choices fall back to no compression
            EXPECT_EQ(saved.layout.bytes(), uncompressed) << name;
        }
        EXPECT_EQ(params.FILETYPE, 1);
    }
}

TEST(TiffWriter, StripLayoutOfTheProgramsExampleSize)
{
    // 3000 x 2000, 24-bit: rows of 9000 bytes, 34 parts of 512 KB, 58 rows a strip.
    const int rows = TIFFRowsPerStrip(2000, 9000, 1);
    EXPECT_EQ(rows, 58);
    // Rounding up counts the shorter last strip: 2000 / 58 gives 34 full strips and one more of 28
    // rows.
    EXPECT_EQ((2000 + rows - 1) / rows, 35);
    EXPECT_EQ(2000 - 34 * rows, 28);
    // Compressions 7 and 32946 put the picture in one strip by default; for 32946 the fourth
    // argument brings the strip division back.
    EXPECT_EQ(TIFFRowsPerStrip(2000, 9000, 7), 2000);
    EXPECT_EQ(TIFFRowsPerStrip(2000, 9000, 32946), 2000);
    EXPECT_EQ(TIFFRowsPerStrip(2000, 9000, 32946, true), 58);
    // 1000 bytes do not fill even one 512 KB part, so the rows stay together in a single strip.
    EXPECT_EQ(TIFFRowsPerStrip(10, 100, 1), 10);
}

TEST(TiffWriter, ProgramSettingsWriteTheTagsInOrderAndTheDirectoryLast)
{
    TempDir dir;
    // 350 rows of 4800 bytes hold three full parts of 512 KB, and 350 / 3 gives 116 rows. Three
    // such strips cover 348 rows, which leaves two for a fourth.
    TIEBitmap bitmap = gradientBitmap(1600, 350); // 1.68 MB: strips of 116 rows, the last of 2
    TIOParamsVals params;
    params.SetDpi(300);
    params.EXIF_HASEXIF = true;
    params.EXIF_MAKE = "Canon";
    params.EXIF_SOFTWARE = "Pelmora v1.1";
    params.EXIF_EXIFVERSION = "0220";
    Saved saved = save(dir, "p.tif", bitmap, params);
    const std::vector<uint8_t>& bytes = saved.layout.bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
        (std::vector<uint8_t> {0x49, 0x49, 0x2A, 0}));
    const RawDirectory& d = saved.ifd0;
    // A directory takes two bytes for the entry count, twelve for each entry and four for the next
    // link. If that sum reaches the file size exactly, nothing follows the directory.
    EXPECT_EQ(
        size_t {d.offset} + 2 + d.entries.size() * 12 + 4, bytes.size()); // the IFD ends the file
    EXPECT_EQ(d.next, 0u);
    // TIFF requires ascending tag numbers, and readers may rely on it when they search a
    // directory.
    EXPECT_TRUE(std::is_sorted(d.entries.begin(), d.entries.end(),
        [](const RawEntry& a, const RawEntry& b) { return a.tag < b.tag; }));
    EXPECT_EQ(shorts(saved.layout, d, 258), (std::vector<uint16_t> {8, 8, 8}));
    EXPECT_GT(d.find(258)->value, 8u); // out of line
    EXPECT_EQ(tagValue(d, 259), 1u);
    EXPECT_EQ(tagValue(d, 262), 2u);
    EXPECT_EQ(tagValue(d, 277), 3u);
    EXPECT_EQ(tagValue(d, 278), 116u);
    EXPECT_EQ(tagValue(d, 254), 0u);
    EXPECT_EQ(d.find(273)->count, 4u);
    EXPECT_EQ(d.find(279)->count, 4u);
    // Four LONG counts need 16 bytes, so the entry holds an offset. The last count sits 12 bytes
    // into the array and covers the two remaining rows of 4800 bytes.
    EXPECT_EQ(saved.layout.u32(d.find(279)->value + 12), 2u * 4800);
    EXPECT_NE(d.find(34665), nullptr); // the EXIF sub-directory
    // Tag 317 is the predictor, which has no use for uncompressed data.
    EXPECT_EQ(d.find(317), nullptr);
    // These tags hold names, page number, alpha description, palette, XMP, IPTC and ICC data. The
    // record and the bitmap supply none of that, so the tags must be left out rather than written
    // empty.
    for (uint16_t absent : {269, 285, 297, 338, 320, 700, 33723, 34675})
        EXPECT_EQ(d.find(absent), nullptr) << absent;
    EXPECT_EQ(maxPageError(bitmap, readTiffPages(saved.path).at(0)), 0);
    expectCleanRead(saved.path);
    if (haveProgram("exiftool")) {
        const std::string out = runCommand(
            "exiftool -a -s -Warning -Error -Make -Software " + shellQuote(saved.path.string()));
        EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
        EXPECT_NE(out.find("Canon"), std::string::npos) << out;
    }
}

TEST(TiffWriter, LzwUsesThePredictorUnlessATranslucentAlphaIsWritten)
{
    TempDir dir;
    TIEBitmap bitmap = gradientBitmap(40, 30);
    TIOParamsVals params;
    params.TIFF_COMPRESSION = C::ioTIFF_LZW;
    // Saved before the alpha plane is filled, so this is the opaque case that keeps the predictor.
    Saved plain = save(dir, "lzw.tif", bitmap, params);
    EXPECT_EQ(tagValue(plain.ifd0, 317), 2u);
    EXPECT_EQ(maxPageError(bitmap, readTiffPages(plain.path).at(0)), 0);

    TIEBitmap& alpha = bitmap.AlphaChannel();
    // Alpha runs from 0 in the first column to 39 * 6 = 234 in the last, so no pixel is fully
    // opaque and the plane cannot be dropped as redundant.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            alpha.ScanLine(y)[x] = static_cast<uint8_t>(x * 6);
    // Every lossless choice holds it; the fax choices write colour pictures uncompressed.
    for (C request : {C::ioTIFF_LZW, C::ioTIFF_UNCOMPRESSED, C::ioTIFF_PACKBITS, C::ioTIFF_ZIP,
             C::ioTIFF_DEFLATE, C::ioTIFF_G4FAX}) {
        TIOParamsVals p;
        p.TIFF_COMPRESSION = request;
        Saved saved = save(dir, "alpha.tif", bitmap, p);
        EXPECT_EQ(tagValue(saved.ifd0, 277), 4u);
        // The value 2 marks alpha that has not been multiplied into the colours. The stored
        // colours must therefore equal the bitmap's own, even where alpha is 0.
        EXPECT_EQ(tagValue(saved.ifd0, 338), 2u);
        EXPECT_EQ(saved.ifd0.find(317), nullptr);
        // Raw scanlines expose the four stored samples directly, without any blending of colour
        // and alpha.
        const auto rows = readTiffScanlines(saved.path);
        ASSERT_EQ(rows.size(), 30u);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const TRGB c = bitmap.GetPixelRGB(x, y);
                const uint8_t* p4 = rows[y].data() + x * 4;
                ASSERT_EQ((std::vector<int> {p4[0], p4[1], p4[2], p4[3]}),
                    (std::vector<int> {c.r, c.g, c.b, alpha.ScanLine(y)[x]}));
            }
        expectCleanRead(saved.path);
    }
    // JPEG data cannot hold it: the picture is laid over white.
    TIEBitmap onWhite = bitmap;
    // The alpha plane is removed from the copy only; the loop below still reads it through the
    // reference into the original bitmap.
    onWhite.RemoveAlphaChannel();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const TRGB c = bitmap.GetPixelRGB(x, y);
            const int a = alpha.ScanLine(y)[x];
            // Integer blend over white: a channel of 100 with alpha 60 gives (6000 + 255 * 195) /
            // 255 = 218, and alpha 0 gives 255 whatever the colour is.
            auto blend
                = [a](int v) { return static_cast<uint8_t>((v * a + 255 * (255 - a)) / 255); };
            onWhite.SetPixelRGB(x, y, CreateRGB(blend(c.r), blend(c.g), blend(c.b)));
        }
    TIOParamsVals jpeg;
    jpeg.TIFF_COMPRESSION = C::ioTIFF_JPEG;
    Saved flat = save(dir, "noalpha.tif", bitmap, jpeg);
    EXPECT_EQ(tagValue(flat.ifd0, 277), 3u);
    EXPECT_EQ(flat.ifd0.find(338), nullptr);
    EXPECT_LE(maxPageError(onWhite, readTiffPages(flat.path).at(0)), 24);
    // Counter-check to the line above: in the first column alpha is 0, so the file must show white
    // there and not the colour stored under it.
    EXPECT_GT(maxPageError(bitmap, readTiffPages(flat.path).at(0)), 100) << "hidden colours show";
}

// Asking for LZW never gives an uncompressed file: without a hook the built-in encoder runs.
TEST(TiffWriter, LzwWithoutAHookUsesTheBuiltInEncoder)
{
    TIEBitmap bitmap = gradientBitmap(16, 8);
    // The default hook is global. It is put back straight after the write and before the first
    // ASSERT, since a failing ASSERT leaves the function and would let later tests run without the
    // hook.
    const TIFFLZWCompFunc saved = DefTIFF_LZWCOMPFUNC;
    DefTIFF_LZWCOMPFUNC = nullptr;
    // The record is created after the default was cleared, so it cannot have taken the earlier
    // hook over.
    TIOParamsVals params;
    params.TIFF_COMPRESSION = C::ioTIFF_LZW;
    TIEMemoryStream stream;
    TProgressRec progress;
    const int written = TIFFWriteStream(stream, false, &bitmap, params, progress);
    DefTIFF_LZWCOMPFUNC = saved;
    ASSERT_EQ(written, 1);
    TiffLayout layout(stream.buffer());
    const RawDirectory d = layout.directory(layout.firstDirectory());
    EXPECT_EQ(tagValue(d, 259), 5u);
    EXPECT_EQ(tagValue(d, 317), 2u);
    TempDir dir;
    writeFile(dir / "lzw.tif", stream.buffer());
    EXPECT_EQ(maxPageError(bitmap, readTiffPages(dir / "lzw.tif").at(0)), 0);
}

TEST(TiffWriter, ZipAndDeflateWriteTheSameSingleZlibStrip)
{
    TempDir dir;
    // 900 bytes a row times 2000 rows is 1.8 MB, more than three parts of 512 KB, so a strip
    // division would show in tag 278.
    TIEBitmap bitmap = gradientBitmap(300, 2000); // several strips' worth, still one strip
    TIOParamsVals zip;
    zip.TIFF_COMPRESSION = C::ioTIFF_ZIP;
    TIOParamsVals deflate;
    deflate.TIFF_COMPRESSION = C::ioTIFF_DEFLATE;
    Saved a = save(dir, "zip.tif", bitmap, zip);
    Saved b = save(dir, "deflate.tif", bitmap, deflate);
    EXPECT_EQ(a.layout.bytes(), b.layout.bytes());
    EXPECT_EQ(tagValue(a.ifd0, 278), 2000u);
    // With one strip the entry holds the strip's offset itself, not the offset of an array.
    const uint32_t strip = tagValue(a.ifd0, 273);
    // 0x78 0x9C is the two-byte header of a zlib stream, which shows that the strip is wrapped in
    // zlib format and is not bare Deflate data.
    EXPECT_EQ(a.layout.bytes().at(strip), 0x78);
    EXPECT_EQ(a.layout.bytes().at(strip + 1), 0x9C);
}

TEST(TiffWriter, JpegCompressionsHoldCompleteJpegStreams)
{
    TempDir dir;
    TIEBitmap bitmap = gradientBitmap(64, 48);
    TIOParamsVals jpeg;
    jpeg.TIFF_COMPRESSION = C::ioTIFF_JPEG;
    Saved s7 = save(dir, "j7.tif", bitmap, jpeg);
    const std::vector<uint8_t>& b7 = s7.layout.bytes();
    // The picture lies in one strip, so its offset and length delimit the whole JPEG stream, from
    // the start marker FF D8 to the end marker FF D9.
    const uint32_t start = tagValue(s7.ifd0, 273), length = tagValue(s7.ifd0, 279);
    EXPECT_EQ(b7.at(start), 0xFF);
    EXPECT_EQ(b7.at(start + 1), 0xD8);
    EXPECT_EQ(b7.at(start + length - 2), 0xFF);
    EXPECT_EQ(b7.at(start + length - 1), 0xD9);
    EXPECT_EQ(tagValue(s7.ifd0, 262), 6u);
    // Tag 347 would hold JPEG tables shared between strips. Without it the strip must carry its
    // own tables, which decoding it alone confirms below.
    EXPECT_EQ(s7.ifd0.find(347), nullptr);
    EXPECT_EQ(s7.ifd0.find(530), nullptr);
    const std::vector<uint8_t> stream(b7.begin() + start, b7.begin() + start + length);
    EXPECT_LE(maxRgbError(bitmap, decodeJpeg(stream).pixels), 24);

    TIOParamsVals old;
    old.TIFF_COMPRESSION = C::ioTIFF_OLDJPEG;
    Saved s6 = save(dir, "j6.tif", bitmap, old);
    const std::vector<uint8_t>& b6 = s6.layout.bytes();
    // Old-style JPEG describes the data twice: tags 513 and 514 span the complete stream, while
    // the strip offset points at the scan marker FF DA inside it. Both ranges must end at the same
    // byte.
    const uint32_t soi = tagValue(s6.ifd0, 513), total = tagValue(s6.ifd0, 514);
    const uint32_t sos = tagValue(s6.ifd0, 273);
    EXPECT_EQ(b6.at(soi + 1), 0xD8);
    EXPECT_EQ(b6.at(sos), 0xFF);
    EXPECT_EQ(b6.at(sos + 1), 0xDA);
    EXPECT_EQ(sos + tagValue(s6.ifd0, 279), soi + total);
    EXPECT_EQ(tagValue(s6.ifd0, 512), 1u);
    EXPECT_EQ(shorts(s6.layout, s6.ifd0, 530), (std::vector<uint16_t> {2, 2}));
    EXPECT_EQ(tagValue(s6.ifd0, 262), 6u);

    // Other JPEG colour spaces: grey data, RGB data.
    for (TIOJPEGColorspace space :
        {TIOJPEGColorspace::ioJPEG_GRAYLEV, TIOJPEGColorspace::ioJPEG_RGB}) {
        TIOParamsVals p;
        p.TIFF_COMPRESSION = C::ioTIFF_JPEG;
        p.TIFF_JPEGCOLORSPACE = space;
        // The higher quality allows the tighter tolerance of 8 for RGB data below.
        p.TIFF_JPEGQUALITY = 95;
        Saved s = save(dir, "js.tif", bitmap, p);
        const bool grey = space == TIOJPEGColorspace::ioJPEG_GRAYLEV;
        EXPECT_EQ(tagValue(s.ifd0, 262), grey ? 1u : 2u);
        EXPECT_EQ(tagValue(s.ifd0, 277), grey ? 1u : 3u);
        const auto pages = readTiffPages(s.path);
        ASSERT_FALSE(pages.at(0).rgba.empty());
        // Grey data cannot match the coloured source, so for that case it is enough that the page
        // decodes.
        if (!grey) {
            EXPECT_LE(maxPageError(bitmap, pages[0]), 8);
        }
        expectCleanRead(s.path);
    }
}

// Halved chroma needs even sides: libtiff reads an odd-sized old-style JPEG picture in pieces
// of whole row pairs that do not exist (tiffinfo -D stops with "Fractional scanline").
TEST(TiffWriter, OldStyleJpegHalvesChromaOnlyWhereBothSidesAreEven)
{
    struct Case {
        int width, height;
        uint16_t factor;
    };
    // The cases cover both sides even, both odd, only the height odd and only the width odd. One
    // odd side is enough to give up the halving.
    const Case cases[] = {{64, 48, 2}, {71, 47, 1}, {70, 47, 1}, {71, 48, 1}};
    TempDir dir;
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
        TIEBitmap bitmap = gradientBitmap(c.width, c.height);
        TIOParamsVals params;
        params.TIFF_COMPRESSION = C::ioTIFF_OLDJPEG;
        Saved s = save(dir, label + ".tif", bitmap, params);
        EXPECT_EQ(shorts(s.layout, s.ifd0, 530), (std::vector<uint16_t> {c.factor, c.factor}))
            << label;
        const std::vector<uint8_t>& bytes = s.layout.bytes();
        const uint32_t soi = tagValue(s.ifd0, 513);
        // Decoding the embedded stream by itself separates a fault in the JPEG data from one in
        // the tags around it, which the page read below depends on.
        const std::vector<uint8_t> stream(
            bytes.begin() + soi, bytes.begin() + soi + tagValue(s.ifd0, 514));
        EXPECT_LE(maxRgbError(bitmap, decodeJpeg(stream).pixels), 24) << label;
        const auto pages = readTiffPages(s.path);
        ASSERT_EQ(pages.size(), 1u) << label;
        EXPECT_LE(maxPageError(bitmap, pages[0]), 24) << label;
        expectCleanRead(s.path);
        if (!haveProgram("tiffinfo"))
            continue;
        // The order of the redirections matters: stderr goes to the pipe first and then stdout is
        // discarded, so grep sees only messages. Lines naming the two listed functions are
        // expected for this format; what remains must be empty.
        EXPECT_EQ(
            runCommand("tiffinfo -D " + shellQuote(s.path.string())
                + " 2>&1 >/dev/null | grep -v -e OJPEGSetupDecode -e TIFFReadCustomDirectory"),
            "")
            << label;
    }
}

// A 1-bit pattern: the platform's bitmaps have set bits white.
TIEBitmap bilevelPattern(int width, int height)
{
    TIEBitmap bitmap(width, height, TIEPixelFormat::ie1g);
    // Eight pixels share a byte, the leftmost in the top bit: x = 10 lies in byte 1 under mask
    // 0x20. The pattern gives short runs that shift every two rows, and the diagonal breaks them
    // up, so that neighbouring rows differ.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x / 3 + y / 2) % 3 != 0 || x == y)
                bitmap.ScanLine(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return bitmap;
}

TEST(TiffWriter, BilevelImagesUseTheFaxCodings)
{
    struct Case {
        C request;
        uint16_t tag;
        int fillOrder;
        int t4; // -1: no T4Options
        bool t6;
    };
    // The two-dimensional G3 case expects T4Options 1, whose lowest bit announces that coding, and
    // the one-dimensional case 0. G4 appears with both fill orders, and the two codings without
    // fax data must carry none of the fax tags.
    const Case cases[]
        = {{C::ioTIFF_UNCOMPRESSED, 1, 1, -1, false}, {C::ioTIFF_CCITT1D, 2, 1, -1, false},
            {C::ioTIFF_G3FAX1D, 3, 1, 0, false}, {C::ioTIFF_G3FAX2D, 3, 2, 1, false},
            {C::ioTIFF_G4FAX, 4, 1, -1, true}, {C::ioTIFF_G4FAX, 4, 2, -1, true},
            {C::ioTIFF_LZW, 5, 1, -1, false}, {C::ioTIFF_PACKBITS, 32773, 1, -1, false}};
    TempDir dir;
    // A width of 45 leaves three unused bits in the sixth byte of a row, so row ends that are not
    // byte-aligned are covered too.
    const TIEBitmap pattern = bilevelPattern(45, 20);
    for (const Case& c : cases) {
        // Each case works on its own copy, which is compared with the untouched pattern at the end
        // to show that the writer changed nothing in it.
        TIEBitmap bitmap = pattern;
        TIOParamsVals params;
        params.BITSPERSAMPLE = 1;
        params.SAMPLESPERPIXEL = 1;
        params.TIFF_COMPRESSION = c.request;
        params.TIFF_FILLORDER = c.fillOrder;
        Saved s = save(dir, "bw.tif", bitmap, params);
        const bool fax = c.tag >= 2 && c.tag <= 4;
        const std::string label = std::to_string(c.tag) + "/" + std::to_string(c.fillOrder);
        EXPECT_EQ(tagValue(s.ifd0, 259), c.tag) << label;
        // Fax data is written with photometric 0, where white is 0; the other codings keep the
        // bitmap's own sense, photometric 1.
        EXPECT_EQ(tagValue(s.ifd0, 262), fax ? 0u : 1u) << label;
        EXPECT_EQ(shorts(s.layout, s.ifd0, 258), (std::vector<uint16_t> {1})) << label;
        EXPECT_EQ(tagValue(s.ifd0, 277), 1u);
        EXPECT_EQ(s.ifd0.find(266) != nullptr, fax) << label;
        if (fax) {
            EXPECT_EQ(tagValue(s.ifd0, 266), static_cast<uint32_t>(c.fillOrder));
        }
        EXPECT_EQ(s.ifd0.find(292) != nullptr, c.t4 >= 0) << label;
        if (c.t4 >= 0) {
            EXPECT_EQ(tagValue(s.ifd0, 292), static_cast<uint32_t>(c.t4));
        }
        EXPECT_EQ(s.ifd0.find(293) != nullptr, c.t6) << label;
        const auto rows = readTiffScanlines(s.path);
        ASSERT_EQ(rows.size(), 20u) << label;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 45; ++x) {
                const bool white = pattern.ScanLine(y)[x / 8] & (0x80 >> (x % 8));
                const bool bit = rows[y][x / 8] & (0x80 >> (x % 8));
                // Under photometric 0 a set bit means black, so the fax rows must be the inverse
                // of the bitmap. The same mask serves both fill orders, as the decoded rows have
                // the first pixel in the top bit again.
                ASSERT_EQ(bit, fax ? !white : white) << label << " at " << x << "," << y;
            }
        expectCleanRead(s.path);
        EXPECT_EQ(bitmap.PixelFormat(), TIEPixelFormat::ie1g); // the caller's bitmap is untouched
        EXPECT_TRUE(bitmap.SameContent(pattern));
    }
}

TEST(TiffWriter, GreyAndPaletteRequestsGoThroughTheQuantizer)
{
    TempDir dir;
    TIEBitmap grey(30, 10, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x)
            grey.SetPixelRGB(x, y,
                CreateRGB(static_cast<uint8_t>(x * 8), static_cast<uint8_t>(x * 8),
                    static_cast<uint8_t>(x * 8)));
    // The record asks for one sample per pixel without naming a photometric. As the picture holds
    // nothing but greys, the writer is expected to choose grey data over a palette.
    for (int bits : {8, 4, 16}) {
        TIOParamsVals params;
        params.BITSPERSAMPLE = bits;
        params.SAMPLESPERPIXEL = 1;
        params.TIFF_COMPRESSION = C::ioTIFF_DEFLATE; // not allowed for grey data: none
        Saved s = save(dir, "g.tif", grey, params);
        EXPECT_EQ(tagValue(s.ifd0, 262), 1u) << bits;
        EXPECT_EQ(tagValue(s.ifd0, 259), 1u) << bits;
        EXPECT_EQ(
            shorts(s.layout, s.ifd0, 258), (std::vector<uint16_t> {static_cast<uint16_t>(bits)}));
        const auto pages = readTiffPages(s.path);
        // Sixteen levels lie 17 apart, so rounding to the nearest is off by 8 at most: 8 becomes 0
        // and 24 becomes 17. With 8 and 16 bits the values survive exactly.
        EXPECT_LE(maxPageError(grey, pages.at(0)), bits == 4 ? 8 : 0) << bits;
        expectCleanRead(s.path);
    }

    TIEBitmap colours(24, 8, TIEPixelFormat::ie24RGB);
    const TRGB palette[] = {CreateRGB(255, 0, 0), CreateRGB(0, 128, 0), CreateRGB(10, 20, 250),
        CreateRGB(200, 200, 30)};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            colours.SetPixelRGB(x, y, palette[(x / 3 + y) % 4]);
    // The picture has exactly four colours, which is just what a 2-bit palette can hold, so even
    // the smaller depth must be lossless.
    for (int bits : {8, 2}) {
        TIOParamsVals params;
        params.BITSPERSAMPLE = bits;
        params.SAMPLESPERPIXEL = 1;
        params.TIFF_COMPRESSION = C::ioTIFF_LZW;
        Saved s = save(dir, "pal.tif", colours, params);
        EXPECT_EQ(tagValue(s.ifd0, 262), 3u);
        EXPECT_EQ(tagValue(s.ifd0, 259), 5u);
        // The colour map holds red, green and blue for every possible index: 3 * 256 = 768 values
        // for 8 bits, 3 * 4 = 12 for 2 bits.
        EXPECT_EQ(s.ifd0.find(320)->count, 3u << bits);
        EXPECT_EQ(maxPageError(colours, readTiffPages(s.path).at(0)), 0) << bits;
        // The writer reports the photometric it chose back through the caller's record.
        EXPECT_EQ(params.TIFF_PHOTOMETINTEPRET, TIOTIFFPhotometInterpret::ioTIFF_RGBPALETTE);
        expectCleanRead(s.path);
    }

    // More colours than the palette holds: the library's palette, close but not exact.
    TIEBitmap photo = gradientBitmap(64, 48);
    TIOParamsVals params;
    params.BITSPERSAMPLE = 8;
    params.SAMPLESPERPIXEL = 1;
    Saved s = save(dir, "q.tif", photo, params);
    EXPECT_EQ(tagValue(s.ifd0, 262), 3u);
    EXPECT_LE(maxPageError(photo, readTiffPages(s.path).at(0)), 40);
}

TEST(TiffWriter, OtherLayoutsAndPhotometricsReadBack)
{
    TempDir dir;
    const TIEBitmap base = gradientBitmap(20, 12);

    TIEBitmap grey16(20, 12, TIEPixelFormat::ie16g);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            // The largest value is 19 * 3000 + 11 * 7 = 57077, which still fits in 16 bits. Both
            // bytes vary, so a sample cut to 8 bits or with its bytes swapped would show.
            const uint16_t v = static_cast<uint16_t>(x * 3000 + y * 7);
            std::memcpy(grey16.ScanLine(y) + 2 * x, &v, 2);
        }
    {
        TIOParamsVals p;
        p.BITSPERSAMPLE = 16;
        p.SAMPLESPERPIXEL = 1;
        Saved s = save(dir, "g16.tif", grey16, p);
        EXPECT_EQ(shorts(s.layout, s.ifd0, 258), (std::vector<uint16_t> {16}));
        EXPECT_EQ(tagValue(s.ifd0, 262), 1u);
        const auto rows = readTiffScanlines(s.path);
        ASSERT_EQ(rows.size(), 12u);
        // One row is 20 samples of two bytes.
        EXPECT_EQ(std::memcmp(rows[5].data(), grey16.ScanLine(5), 40), 0);
    }
    {
        TIEBitmap deep = base;
        // The record asks for no depth in this case, so the 16-bit samples in the file must follow
        // from the bitmap's own format.
        deep.ConvertTo(TIEPixelFormat::ie48RGB);
        TIOParamsVals p;
        Saved s = save(dir, "48.tif", deep, p);
        EXPECT_EQ(shorts(s.layout, s.ifd0, 258), (std::vector<uint16_t> {16, 16, 16}));
        const auto rows = readTiffScanlines(s.path);
        ASSERT_EQ(rows.size(), 12u);
        EXPECT_EQ(std::memcmp(rows[11].data(), deep.ScanLine(11), 120), 0);
        expectCleanRead(s.path);
    }
    {
        TIEBitmap cmyk = base;
        cmyk.ConvertTo(TIEPixelFormat::ieCMYK);
        TIOParamsVals p;
        Saved s = save(dir, "cmyk.tif", cmyk, p);
        EXPECT_EQ(tagValue(s.ifd0, 262), 5u);
        EXPECT_EQ(tagValue(s.ifd0, 277), 4u);
        const auto rows = readTiffScanlines(s.path);
        ASSERT_EQ(rows.size(), 12u);
        EXPECT_EQ(
            std::memcmp(rows[3].data(), cmyk.ScanLine(3), 80), 0); // 0 = no ink, as TIFF has it
        expectCleanRead(s.path);
    }
    {
        TIEBitmap rgb = base;
        TIOParamsVals p;
        // The bitmap stays 24-bit RGB and only the record asks for CMYK, so the writer has to
        // convert. The tolerance of 2 leaves room for rounding on the way there and back.
        p.TIFF_PHOTOMETINTEPRET = TIOTIFFPhotometInterpret::ioTIFF_CMYK;
        Saved s = save(dir, "tocmyk.tif", rgb, p);
        EXPECT_EQ(tagValue(s.ifd0, 262), 5u);
        EXPECT_EQ(shorts(s.layout, s.ifd0, 258), (std::vector<uint16_t> {8, 8, 8, 8}));
        EXPECT_LE(maxPageError(rgb, readTiffPages(s.path).at(0)), 2);
        expectCleanRead(s.path);
    }
    {
        TIEBitmap lab(3, 1, TIEPixelFormat::ie24RGB);
        lab.SetPixelRGB(0, 0, CreateRGB(255, 255, 255));
        lab.SetPixelRGB(1, 0, CreateRGB(0, 0, 0));
        lab.SetPixelRGB(2, 0, CreateRGB(255, 0, 0));
        TIOParamsVals p;
        p.TIFF_PHOTOMETINTEPRET = TIOTIFFPhotometInterpret::ioTIFF_CIELAB;
        Saved s = save(dir, "lab.tif", lab, p);
        EXPECT_EQ(tagValue(s.ifd0, 262), 8u);
        const auto rows = readTiffScanlines(s.path);
        ASSERT_EQ(rows.size(), 1u);
        const std::vector<int> values(rows[0].begin(), rows[0].end());
        // Lightness 0 to 100 is stored as 0 to 255, so white is 255 and black 0; both are neutral,
        // with a and b at 0.
        EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 6),
            (std::vector<int> {255, 0, 0, 0, 0, 0}));
        // 54.3 * 2.55 is about 138. The a and b samples are signed bytes, hence the casts before
        // they are compared.
        EXPECT_NEAR(values[6], 138, 1); // sRGB red in D50 Lab: 54.3, 80.8, 69.9
        EXPECT_NEAR(static_cast<int8_t>(values[7]), 81, 1);
        EXPECT_NEAR(static_cast<int8_t>(values[8]), 70, 1);
    }
}

TEST(TiffWriter, InsertionLinksANewPageAtTheRequestedPosition)
{
    TIEBitmap first = gradientBitmap(10, 6);
    TIEBitmap second = gradientBitmap(7, 5);
    TIEBitmap third = gradientBitmap(4, 3);
    TIEMemoryStream stream;
    bool aborted = false;
    TProgressRec progress;
    progress.Aborting = &aborted;
    TIOParamsVals params;
    EXPECT_EQ(TIFFWriteStream(stream, false, &first, params, progress), 1);
    // The write left the stream behind the first page; insertion gets it from the start, where the
    // header with the link to the first directory lies.
    stream.Seek(0);
    params.TIFF_IMAGEINDEX = 0;
    EXPECT_EQ(TIFFWriteStream(stream, true, &second, params, progress), 2);
    stream.Seek(0);
    // Only two pages exist at this point, so index 5 lies beyond the end. The return value is the
    // number of pages after the write.
    params.TIFF_IMAGEINDEX = 5;
    EXPECT_EQ(TIFFWriteStream(stream, true, &third, params, progress), 3);
    EXPECT_FALSE(aborted);

    TempDir dir;
    writeFile(dir / "pages.tif", stream.buffer());
    const auto pages = readTiffPages(dir / "pages.tif");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].width, 7u); // inserted before the first page
    EXPECT_EQ(pages[1].width, 10u);
    EXPECT_EQ(pages[2].width, 4u); // beyond the end: appended
    EXPECT_EQ(maxPageError(second, pages[0]), 0);
    EXPECT_EQ(maxPageError(third, pages[2]), 0);
    expectCleanRead(dir / "pages.tif");

    // The header carries version 43 instead of 42. Insertion must refuse it: no pages are
    // reported, the flag is raised and the stream keeps its 14 bytes.
    TIEMemoryStream foreign(std::vector<uint8_t> {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(TIFFWriteStream(foreign, true, &third, params, progress), 0);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(foreign.size(), 14u);
}

TEST(TiffWriter, WithoutABitmapOnlyTheDescriptiveTagsAreWritten)
{
    TIEMemoryStream stream;
    TProgressRec progress;
    TIOParamsVals params;
    params.SetDpi(240);
    params.TIFF_IMAGEDESCRIPTION = "abc";
    // A null bitmap is a valid argument and still gives one directory, but no tag in it may
    // describe image data.
    EXPECT_EQ(TIFFWriteStream(stream, false, nullptr, params, progress), 1);
    TiffLayout layout(stream.buffer());
    const RawDirectory d = layout.directory(layout.firstDirectory());
    std::vector<uint16_t> tags;
    for (const RawEntry& e : d.entries)
        tags.push_back(e.tag);
    EXPECT_EQ(tags, (std::vector<uint16_t> {270, 282, 283, 296}));
    EXPECT_EQ(d.find(270)->count, 4u);
    // The terminating zero counts as part of the text. The explicit length is needed because a
    // string built from the literal alone would stop before it.
    EXPECT_EQ(layout.text(*d.find(270)), std::string("abc\0", 4));
    EXPECT_EQ(layout.rational(*d.find(282)), (std::pair<uint32_t, uint32_t> {240, 1}));
}

TEST(TiffWriter, MetadataTagsCarryTheRecordsBlocks)
{
    TempDir dir;
    TIEBitmap bitmap = gradientBitmap(8, 8);
    TIOParamsVals params;
    params.TIFF_DOCUMENTNAME = "Document";
    params.TIFF_PAGENAME = "Page one";
    params.TIFF_PAGENUMBER = 2;
    params.TIFF_PAGECOUNT = 5;
    params.TIFF_XPOS = 3;
    params.XMP_INFO = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    params.IPTC_Info.Add(2, 120, {'c', 'a', 'p', 't'});
    // The smallest block that passes as a profile here: a 128-byte header and a tag count of 0.
    // Bytes 0 to 3 hold the total size, high byte first, so 132 goes into byte 3; the colour space
    // stands at 16 and the signature "acsp" at 36.
    std::vector<uint8_t> icc(132, 0);
    icc[3] = 132;
    std::memcpy(icc.data() + 16, "RGB ", 4);
    std::memcpy(icc.data() + 36, "acsp", 4);
    params.GetInputICC().data = icc;
    Saved s = save(dir, "meta.tif", bitmap, params);
    const RawDirectory& d = s.ifd0;
    EXPECT_EQ(s.layout.text(*d.find(269)), std::string("Document") + '\0');
    EXPECT_EQ(s.layout.text(*d.find(285)), std::string("Page one") + '\0');
    // Page number and page count are two SHORTs that fit inline, so their low bytes are raw[0] and
    // raw[2].
    EXPECT_EQ(d.find(297)->raw[0], 2);
    EXPECT_EQ(d.find(297)->raw[2], 5);
    // The position is written as a fraction over 10000: 3 becomes 30000 / 10000. The vertical
    // position was not set, so its tag is missing.
    EXPECT_EQ(s.layout.rational(*d.find(286)), (std::pair<uint32_t, uint32_t> {30000, 10000}));
    EXPECT_EQ(d.find(287), nullptr);
    // Unlike the names above, the XMP packet is stored without a terminating zero.
    EXPECT_EQ(s.layout.text(*d.find(700)), params.XMP_INFO);
    const std::vector<uint8_t> iptc = params.IPTC_Info.SaveToTiffBlock();
    EXPECT_EQ(d.find(33723)->type, 4);
    // The IPTC block is stored as LONGs, so its length is rounded up to whole groups of four: 9
    // bytes would take 3 LONGs. The comparison covers just the original bytes and ignores the
    // padding.
    EXPECT_EQ(d.find(33723)->count, (iptc.size() + 3) / 4);
    const std::vector<uint8_t> stored = s.layout.value(*d.find(33723));
    EXPECT_TRUE(std::equal(iptc.begin(), iptc.end(), stored.begin()));
    EXPECT_EQ(s.layout.value(*d.find(34675)), icc);

    params.GetInputICC().data.assign(40, 1); // not a profile: left out
    EXPECT_EQ(save(dir, "meta2.tif", bitmap, params).ifd0.find(34675), nullptr);
    // The block is still well formed, so this save differs from the first only in the colour space
    // it names.
    std::memcpy(icc.data() + 16, "CMYK", 4); // describes other data than RGB: left out
    params.GetInputICC().data = icc;
    EXPECT_EQ(save(dir, "meta3.tif", bitmap, params).ifd0.find(34675), nullptr);
    expectCleanRead(s.path);
}

TEST(TiffWriter, ShortWritesLeaveThePlaceholderHeaderAndRaiseTheFlag)
{
    TIEBitmap bitmap = noiseBitmap(200, 120);
    for (C request : {C::ioTIFF_UNCOMPRESSED, C::ioTIFF_LZW, C::ioTIFF_PACKBITS, C::ioTIFF_ZIP,
             C::ioTIFF_JPEG, C::ioTIFF_OLDJPEG}) {
        TIEMemoryStream whole;
        TProgressRec unlimited;
        TIOParamsVals reference;
        reference.TIFF_COMPRESSION = request;
        reference.TIFF_LZWCOMPFUNC = TIFFLZWCompress;
        // A complete write first gives the size from which the limits below are taken.
        ASSERT_EQ(TIFFWriteStream(whole, false, &bitmap, reference, unlimited), 1);
        // The limits stop the write inside the 8-byte header, early in the file, halfway through
        // and one byte before the end. The last one shows that even a nearly complete file must
        // not get a valid header.
        for (size_t limit : {size_t(4), size_t(100), whole.size() / 2, whole.size() - 1}) {
            LimitedStream stream(limit);
            bool aborted = false;
            TProgressRec progress;
            progress.Aborting = &aborted;
            TIOParamsVals params;
            params.TIFF_COMPRESSION = request;
            params.TIFF_LZWCOMPFUNC = TIFFLZWCompress;
            // Starts at -1 so that a result of 0 can only come from the call itself.
            int result = -1;
            EXPECT_NO_THROW(result = TIFFWriteStream(stream, false, &bitmap, params, progress));
            const std::string label
                = std::to_string(static_cast<int>(request)) + "/" + std::to_string(limit);
            EXPECT_TRUE(aborted) << label;
            EXPECT_EQ(result, 0) << label;
            const std::vector<uint8_t>& bytes = stream.inner().buffer();
            // The real header may be written only after everything else has succeeded. Until then
            // its place holds zeros, which no reader takes for a TIFF. With a limit of 4 fewer
            // than eight bytes exist, hence the minimum.
            for (size_t i = 0; i < std::min<size_t>(8, bytes.size()); ++i)
                EXPECT_EQ(bytes[i], 0) << label;
        }
    }
}

TEST(TiffWriter, AFailedFileSaveKeepsTheOldFile)
{
    TempDir dir;
    const std::string target = (dir / "keep.tif").string();
    writeFile(target, {1, 2, 3});
    TIEBitmap bitmap = gradientBitmap(20, 20);
    TIOParamsVals params;
    bool aborted = false;
    // The callback gets the address of the abort flag as its user data and sets it from 50 percent
    // on, so the save is stopped from within, midway through its work.
    struct Stopper {
        static void stop(void* flag, int percent)
        {
            if (percent >= 50)
                *static_cast<bool*>(flag) = true;
        }
    };
    TProgressRec progress {Stopper::stop, &aborted, 0, 0, &aborted};
    EXPECT_THROW(SaveToFileTIFF(target, bitmap, params, progress), PelmoraError);
    EXPECT_EQ(readFile(target), (std::vector<uint8_t> {1, 2, 3}));
    // One directory entry means that just the old file is there and no partly written file was
    // left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // The record takes the file name over only when a save succeeds.
    EXPECT_TRUE(params.FILENAME.empty());
    TIEBitmap empty;
    EXPECT_THROW(SaveToFileTIFF(target, empty, params, progress), PelmoraError);
}

// 16-bit samples compress poorly as they are: LZW and Deflate difference them first, and
// libtiff undoes that to the exact samples.
TEST(TiffWriter, DeepPicturesArePredictedUnderLzwAndDeflate)
{
    TempDir dir;
    TIEBitmap deep(40, 9, TIEPixelFormat::ie48RGB);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 40; ++x) {
            // Wrapping steps check the modulo arithmetic of the differences.
            const uint16_t rgb[3]
                = {uint16_t(x * 1601 + y), uint16_t(65535 - x * 977), uint16_t((x % 2) * 65535)};
            std::memcpy(deep.ScanLine(y) + x * 6, rgb, 6);
        }
    // At this depth plain ZIP and DEFLATE are expected to use the predictor as well, while
    // PackBits and uncompressed data go without it.
    const struct {
        C request;
        uint32_t compression;
        bool predictor;
    } cases[] = {{C::ioTIFF_LZW, 5, true}, {C::ioTIFF_ZIP, 32946, true},
        {C::ioTIFF_DEFLATE, 32946, true}, {C::ioTIFF_ZIP2, 32946, true},
        {C::ioTIFF_PACKBITS, 32773, false}, {C::ioTIFF_UNCOMPRESSED, 1, false}};
    for (const auto& c : cases) {
        TIOParamsVals p;
        p.TIFF_COMPRESSION = c.request;
        const std::string name = "deep" + std::to_string(static_cast<int>(c.request)) + ".tif";
        Saved s = save(dir, name, deep, p);
        SCOPED_TRACE(name);
        EXPECT_EQ(shorts(s.layout, s.ifd0, 258), (std::vector<uint16_t> {16, 16, 16}));
        EXPECT_EQ(tagValue(s.ifd0, 259), c.compression);
        EXPECT_EQ(s.ifd0.find(317) != nullptr, c.predictor);
        if (c.predictor) {
            EXPECT_EQ(tagValue(s.ifd0, 317), 2u);
        }
        const auto rows = readTiffScanlines(s.path);
        ASSERT_EQ(rows.size(), 9u);
        for (int y = 0; y < 9; ++y)
            EXPECT_EQ(std::memcmp(rows[static_cast<size_t>(y)].data(), deep.ScanLine(y), 240), 0)
                << "row " << y;
        expectCleanRead(s.path);
    }

    // A translucent alpha plane becomes a fourth 16-bit sample (x 257), predicted like the rest.
    for (int x = 0; x < 40; ++x)
        deep.AlphaChannel().ScanLine(4)[x] = static_cast<uint8_t>(x * 6);
    for (C request : {C::ioTIFF_LZW, C::ioTIFF_UNCOMPRESSED}) {
        TIOParamsVals p;
        p.TIFF_COMPRESSION = request;
        const std::string name = "alpha" + std::to_string(static_cast<int>(request)) + ".tif";
        Saved s = save(dir, name, deep, p);
        SCOPED_TRACE(name);
        EXPECT_EQ(shorts(s.layout, s.ifd0, 258), (std::vector<uint16_t> {16, 16, 16, 16}));
        EXPECT_EQ(tagValue(s.ifd0, 277), 4u);
        EXPECT_EQ(tagValue(s.ifd0, 338), 2u);
        const auto rows = readTiffScanlines(s.path);
        ASSERT_EQ(rows.size(), 9u);
        for (int x = 0; x < 40; ++x) {
            uint16_t pixel[4];
            // A pixel now takes eight bytes in the file but six in the bitmap, so the two offsets
            // advance at different rates.
            std::memcpy(pixel, rows[4].data() + x * 8, 8);
            EXPECT_EQ(std::memcmp(pixel, deep.ScanLine(4) + x * 6, 6), 0) << x;
            // Multiplying by 257 repeats the byte in both halves of the 16-bit sample, so 0 and
            // 255 reach the ends of the range: at x = 10, 60 becomes 15420.
            EXPECT_EQ(pixel[3], x * 6 * 257) << x;
        }
        expectCleanRead(s.path);
    }
}

// ZIP2, the archive choice after the list: Deflate with the horizontal predictor in strips of
// about 512 KB, judged by libtiff's own tools and decoder; the same picture as ZIP (one strip,
// no predictor), in fewer bytes for a photograph-like picture.
TEST(TiffWriter, Zip2IsDeflateWithThePredictorInStrips)
{
    if (!haveProgram("tiffinfo") || !haveProgram("tiffdump"))
        GTEST_SKIP() << "libtiff's tools judge this test";
    TempDir dir;
    // 3000 bytes a row times 700 rows just exceeds four parts of 512 KB, and 700 / 4 gives 175.
    TIEBitmap bitmap(1000, 700, TIEPixelFormat::ie24RGB); // 2.1 MB: 4 strips of 175 rows
    uint32_t noise = 12345;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            // A fixed seed and wrapping unsigned arithmetic give the same noise on every run. The
            // top four bits add 0 to 15 to smooth ramps; sums above 255 wrap in the cast, which
            // does no harm because the check reads the pixels back from the bitmap.
            noise = noise * 1103515245u + 12345u;
            const int n = int(noise >> 28);
            bitmap.SetPixelRGB(
                x, y, CreateRGB(uint8_t(x / 4 + n), uint8_t(y / 3 + n), uint8_t((x + y) / 7 + n)));
        }
    std::map<C, std::uintmax_t> sizes;
    for (C request : {C::ioTIFF_ZIP, C::ioTIFF_ZIP2}) {
        TIOParamsVals params;
        params.TIFF_COMPRESSION = request;
        const Saved saved
            = save(dir, request == C::ioTIFF_ZIP2 ? "zip2.tif" : "zip.tif", bitmap, params);
        SCOPED_TRACE(saved.path.filename().string());
        sizes[request] = std::filesystem::file_size(saved.path);
        const LibtiffPicture picture = decodeWithLibtiff(saved.path);
        ASSERT_TRUE(picture.ok) << picture.error;
        EXPECT_EQ(picture.compression, 32946);
        // A predictor of 1 means none, so plain ZIP stays undifferenced for 8-bit samples.
        EXPECT_EQ(picture.predictor, request == C::ioTIFF_ZIP2 ? 2 : 1);
        ASSERT_EQ(picture.samples.size(), size_t(1000) * 700 * 3);
        // Every seventh row and third column is compared, which keeps the test quick and still
        // reaches all four strips.
        for (int y = 0; y < 700; y += 7)
            for (int x = 0; x < 1000; x += 3) {
                const TRGB c = bitmap.GetPixelRGB(x, y);
                const size_t at = (size_t(y) * 1000 + size_t(x)) * 3;
                // The decoded samples are 16 bits wide, so an 8-bit channel is scaled by 257
                // before the comparison.
                ASSERT_EQ(picture.samples[at], c.r * 257) << x << "," << y;
                ASSERT_EQ(picture.samples[at + 1], c.g * 257);
                ASSERT_EQ(picture.samples[at + 2], c.b * 257);
            }
        const std::string quoted = shellQuote(saved.path.string());
        const std::string info = runCommand("tiffinfo " + quoted + " 2>&1");
        const std::string dump = runCommand("tiffdump " + quoted + " 2>&1");
        if (request == C::ioTIFF_ZIP2) {
            EXPECT_NE(info.find("Predictor: horizontal differencing 2"), std::string::npos) << info;
            EXPECT_NE(info.find("Rows/Strip: 175"), std::string::npos) << info;
            // A count of 4 in tag 279 confirms that the rows are really divided into four strips.
            EXPECT_NE(dump.find("StripByteCounts (279) LONG (4) 4<"), std::string::npos) << dump;
        } else {
            EXPECT_NE(info.find("Rows/Strip: 700"), std::string::npos) << info;
        }
        expectCleanRead(saved.path);
    }
    // Both sizes were stored by the loop. ZIP2 has to win although it splits the data into four
    // separate streams, so the gain from differencing must outweigh that cost.
    EXPECT_LT(sizes[C::ioTIFF_ZIP2], sizes[C::ioTIFF_ZIP]);
}

} // namespace
} // namespace pelmora
