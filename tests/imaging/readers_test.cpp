// Every readable format, judged pixel by pixel against ImageMagick's command-line decoder on
// files the same tool writes; damaged copies of each must fail without a half picture.
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_io.h"
#include "tests/imaging/imaging_test_support.h"
#include "tests/support/colour_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

namespace pelmora {
namespace {

using test::TempDir;

// One row of the table below: how ImageMagick writes the file, how it decodes the same file for
// comparison, and what the reader must report.
struct FormatCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    const char* file;         // written with this name
    // Pasted into the shell command unquoted, so that it can hold several options; quotes needed
    // within an option belong in the string itself.
    const char* writeOptions; // convert options before the output
    const char* writeCoder;   // convert output coder
    const char* judgeCoder;   // coder ImageMagick decodes with
    // Largest difference allowed in a colour channel of any pixel, on the 8-bit scale.
    int tolerance;
    int fileType;
};

// The tolerance is 0 wherever both decoders must give identical pixels. The 16-bit and CMYK rows
// that allow 1 leave room for rounding on the way to 8-bit RGB, and the JPEG-compressed TIFF is
// allowed 2. Unusual extensions such as .rle, .vda, .jif and .g3f are there to check that they
// lead to the right reader as well.
const FormatCase kCases[] = {
    {"png", "a.png", "", "png24", "png", 0, ioPNG},
    {"png_alpha", "alpha.png", "-alpha set -channel A -fx 'i/w' +channel", "png32", "png", 0,
        ioPNG},
    {"png16", "deep.png", "-depth 16", "png48", "png", 1, ioPNG},
    {"gif", "a.gif", "", "gif", "gif", 0, ioGIF},
    {"pcx", "a.pcx", "", "pcx", "pcx", 0, ioPCX},
    {"dcx", "a.dcx", "", "dcx", "dcx", 0, ioDCX},
    {"bmp", "a.bmp", "", "bmp3", "bmp", 0, ioBMP},
    {"dib", "a.dib", "", "bmp3", "bmp", 0, ioBMP},
    {"bmp_rle", "a.rle", "-colors 200 -type Palette -compress RLE", "bmp3", "bmp", 0, ioBMP},
    {"ico", "a.ico", "", "ico", "ico", 0, ioICO},
    {"cur", "a.cur", "", "cur", "cur", 0, ioCUR},
    {"tga", "a.tga", "", "tga", "tga", 0, ioTGA},
    {"tga_rle", "a.vda", "-compress RLE", "tga", "tga", 0, ioTGA},
    {"ppm", "a.ppm", "", "ppm", "pnm", 0, ioPXM},
    {"pgm", "a.pgm", "-colorspace gray", "pgm", "pnm", 0, ioPXM},
    {"pbm", "a.pbm", "-threshold 50%", "pbm", "pnm", 0, ioPXM},
    {"pxm", "a.pxm", "", "ppm", "pnm", 0, ioPXM},
    {"wbmp", "a.wbmp", "-threshold 50%", "wbmp", "wbmp", 0, ioWBMP},
    {"jp2", "a.jp2", "", "jp2", "jp2", 0, ioJP2},
    {"j2k", "a.j2k", "", "j2k", "j2k", 0, ioJ2K},
    {"psd", "a.psd", "", "psd", "psd", 0, ioPSD},
    {"jpeg", "a.jpg", "-quality 90", "jpeg", "jpeg", 0, ioJPEG},
    {"jpeg_progressive", "p.jpeg", "-interlace Plane", "jpeg", "jpeg", 0, ioJPEG},
    {"jpeg_grey", "g.jpe", "-colorspace gray", "jpeg", "jpeg", 0, ioJPEG},
    {"jpeg_444", "s.jif", "-sampling-factor 1x1", "jpeg", "jpeg", 0, ioJPEG},
    {"jpeg_cmyk", "c.jpg", "-colorspace CMYK", "jpeg", "jpeg", 1, ioJPEG},
    {"tiff", "a.tif", "", "tiff", "tiff", 0, ioTIFF},
    {"tiff_lzw", "lzw.tiff", "-compress lzw", "tiff", "tiff", 0, ioTIFF},
    {"tiff_zip", "zip.tif", "-compress zip", "tiff", "tiff", 0, ioTIFF},
    {"tiff_packbits", "pb.tif", "-compress rle", "tiff", "tiff", 0, ioTIFF},
    {"tiff_jpeg", "jpeg.tif", "-compress jpeg", "tiff", "tiff", 2, ioTIFF},
    {"tiff_16bit", "deep.tif", "-depth 16", "tiff", "tiff", 1, ioTIFF},
    {"tiff_palette", "pal.tif", "-colors 16 -type Palette", "tiff", "tiff", 0, ioTIFF},
    {"tiff_grey", "grey.tif", "-colorspace gray", "tiff", "tiff", 0, ioTIFF},
    {"tiff_grey16", "grey16.tif", "-colorspace gray -depth 16", "tiff", "tiff", 1, ioTIFF},
    {"tiff_bilevel_g4", "fax.g3f", "-threshold 50% -type bilevel -compress group4", "tiff", "tiff",
        0, ioTIFF},
    {"tiff_bilevel_white", "white.tif",
        "-threshold 50% -type bilevel -define quantum:polarity=min-is-white", "tiff", "tiff", 0,
        ioTIFF},
    {"tiff_cmyk", "cmyk.tif", "-colorspace cmyk", "tiff", "tiff", 1, ioTIFF},
    {"tiff_tiled", "tiled.tif", "-define tiff:tile-geometry=16x16", "tiff", "tiff", 0, ioTIFF},
    {"tiff_planar", "planar.tif", "-interlace plane", "tiff", "tiff", 0, ioTIFF},
    {"tiff_alpha", "rgba.tif", "-alpha set -channel A -fx 'j/h' +channel", "tiff", "tiff", 0,
        ioTIFF},
    {"tiff_big_endian", "mm.tif", "-endian MSB -compress lzw", "tiff", "tiff", 0, ioTIFF},
    {"webp", "a.webp", "-quality 90", "webp", "webp", 0, ioWEBP},
    {"webp_lossless", "l.webp", "-define webp:lossless=true", "webp", "webp", 0, ioWEBP},
    {"heic", "a.heic", "-quality 90", "heic", "heic", 0, ioHEIF},
    {"heif", "a.heif", "-quality 90", "heic", "heic", 0, ioHEIF},
    {"avif", "a.avif", "-quality 90", "avif", "avif", 0, ioAVIF},
};

// A file that cannot be opened gives an empty vector, not an error, so callers that need content
// must check the size.
std::vector<uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the first count bytes, which is how the tests cut a file short; count must not exceed
// bytes.size(). An existing file is replaced, so one path can serve for several damaged copies.
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, size_t count)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
}

// The source picture is made once and shared by all formats, while each test converts it into a
// directory of its own. The tests therefore do not see each other's files.
class ReaderTest : public ::testing::TestWithParam<FormatCase> {
protected:
    // Without ImageMagick s_dir stays null, and SetUp takes that as its sign to skip.
    static void SetUpTestSuite()
    {
        if (test::haveConvert()) {
            s_dir = std::make_unique<TempDir>();
            s_source = test::makeSourcePicture(*s_dir);
        }
    }
    // The directory goes when the last format is done, not at some point during static
    // destruction.
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        // Must come before s_source is used, which is an empty path when the suite's set-up made
        // no picture.
        if (s_dir == nullptr)
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        const FormatCase& c = GetParam();
        m_file = m_dir / c.file;
        // The coder before the colon fixes the format whatever the extension says: "bmp3:" writes
        // a BMP into a.rle, and "tga:" a TGA into a.vda.
        test::runConvert(test::shellQuote(s_source.string()) + " " + c.writeOptions + " "
            + test::shellQuote(std::string(c.writeCoder) + ":" + m_file.string()));
    }

    static inline std::unique_ptr<TempDir> s_dir;
    static inline std::filesystem::path s_source;
    TempDir m_dir;
    std::filesystem::path m_file;
};

TEST_P(ReaderTest, DecodesLikeImageMagickAndRefusesDamagedCopies)
{
    const FormatCase& c = GetParam();
    TImageIO io;
    ASSERT_TRUE(io.LoadFromFile(m_file.string())) << io.LastError();
    EXPECT_EQ(io.Params().FILETYPE, c.fileType);
    EXPECT_EQ(io.Params().FILENAME, m_file.string());
    // The source is 37 x 23, which exercises padding: a one-bit row needs 5 bytes with 3 bits to
    // spare, a 24-bit BMP row grows from 111 to 112 bytes, and 16 x 16 tiles overhang the right
    // and lower edges.
    EXPECT_EQ(io.Params().WIDTH, 37);
    EXPECT_EQ(io.Params().HEIGHT, 23);
    EXPECT_EQ(io.Bitmap().Width(), 37);
    EXPECT_EQ(io.Bitmap().Height(), 23);
    EXPECT_FALSE(io.Aborting());
    const int diff = test::maxDifference(io.Bitmap(), test::magickRgb(c.judgeCoder, m_file));
    // A negative result stands for differing sizes. It would pass the upper limit on the next
    // line, so it has to be caught separately.
    EXPECT_GE(diff, 0) << "size differs from ImageMagick's decode";
    EXPECT_LE(diff, c.tolerance);

    const std::vector<uint8_t> bytes = fileBytes(m_file);
    // Above 40 bytes, a third of the file is at least 13, so the three lengths tried below are
    // distinct and each one really loses data.
    ASSERT_GT(bytes.size(), 40u);
    // The copy keeps the extension, so that it is offered to the reader under the same kind of
    // name as the intact file.
    const auto damaged = m_dir / ("damaged" + m_file.extension().string());
    // Nothing, a bare header, a file cut off early: never a success with a partial picture.
    for (size_t keep : {size_t(0), size_t(12), bytes.size() / 3}) {
        writeBytes(damaged, bytes, keep);
        // The intact file is loaded again before each damaged one, into the same object. Only then
        // does an empty bitmap after the failure show that the earlier picture was cleared, and
        // Aborting that it was newly set.
        ASSERT_TRUE(io.LoadFromFile(m_file.string()));
        EXPECT_FALSE(io.LoadFromFile(damaged.string()))
            << "kept " << keep << " of " << bytes.size();
        EXPECT_TRUE(io.Aborting());
        EXPECT_TRUE(io.Bitmap().IsEmpty());
        // The message must name the damaged file, not the good one loaded just before it.
        EXPECT_NE(io.LastError().find(damaged.string()), std::string::npos) << io.LastError();
    }
    // Flipped bytes past the header: anything but a crash (some formats carry no checks).
    std::vector<uint8_t> noisy = bytes;
    // The first 16 bytes stay intact, so most signatures still match and the damage reaches the
    // decoder behind them. XOR with a nonzero value changes each byte it touches: 0x00 becomes
    // 0x5A and 0x5A becomes 0x00.
    for (size_t i = 16; i < noisy.size(); i += 7)
        noisy[i] = static_cast<uint8_t>(noisy[i] ^ 0x5A);
    writeBytes(damaged, noisy, noisy.size());
    // Either outcome will do, but the result and the bitmap must agree: success comes with a
    // picture, failure with none.
    if (io.LoadFromFile(damaged.string()))
        EXPECT_FALSE(io.Bitmap().IsEmpty());
    else
        EXPECT_TRUE(io.Bitmap().IsEmpty());
}

// Names each test after its row, so that a failure shows up as "tiff_lzw" and not as an index.
INSTANTIATE_TEST_SUITE_P(Formats, ReaderTest, ::testing::ValuesIn(kCases),
    [](const auto& p) { return std::string(p.param.name); });

// Colours stored premultiplied by their alpha (ExtraSamples 1) arrive as the colours themselves,
// as the separate alpha plane expects, whether the layout is read row by row or through
// libtiff's RGBA interface (grey with alpha, tiles), which premultiplies unassociated colour.
TEST(TiffAlpha, ArrivesAsStraightColours)
{
    // Starts from the built-in formats, whatever an earlier test in the same process did to the
    // registry.
    IEFileFormatsRestoreBuiltins();
    TempDir dir;
    struct Case {
        const char* name;
        // Samples per pixel, alpha included; 0 in the rows that ImageMagick writes.
        int samples;
        // The ExtraSamples value: 1 for colours premultiplied by alpha, 2 for colours stored as
        // they are.
        uint16_t kind;
        std::vector<uint8_t> stored; // one pixel, repeated
        const char* tiledAlpha;      // instead: ImageMagick writes it tiled with this alpha
        TRGB colour;
    };
    // Associated values are divided by alpha again: 100 * 255 / 128 = 199, 50 gives 100 and 25
    // gives 50, while the grey 60 gives 119.5, rounded to 120. Unassociated values must come
    // through unchanged; dividing them too would push 200 beyond 255.
    const Case cases[] = {
        {"RGBA associated", 4, 1, {100, 50, 25, 128}, nullptr, CreateRGB(199, 100, 50)},
        {"RGBA unassociated", 4, 2, {200, 100, 50, 128}, nullptr, CreateRGB(200, 100, 50)},
        {"grey and alpha associated", 2, 1, {60, 128}, nullptr, CreateRGB(120, 120, 120)},
        {"grey and alpha unassociated", 2, 2, {120, 128}, nullptr, CreateRGB(120, 120, 120)},
        {"tiled associated", 0, 0, {}, "associated", CreateRGB(200, 100, 50)},
        {"tiled unassociated", 0, 0, {}, "unassociated", CreateRGB(200, 100, 50)},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = dir / "alpha.tif";
        if (c.tiledAlpha != nullptr) {
            // Only the tiled rows need ImageMagick; the others are still checked without it.
            if (!test::haveConvert())
                continue;
            // An alpha of 0.502 is 128 on the 8-bit scale, the same as in the rows with stored
            // pixels.
            test::runConvert(
                std::string("-size 2x2 'xc:rgba(200,100,50,0.502)' -define tiff:alpha=")
                + c.tiledAlpha + " -define tiff:tile-geometry=16x16 "
                + test::shellQuote("tiff:" + path.string()));
        } else {
            std::vector<uint8_t> pixels;
            // Four copies of the one pixel fill the 2 x 2 picture.
            for (int i = 0; i < 4; ++i)
                pixels.insert(pixels.end(), c.stored.begin(), c.stored.end());
            test::writeTiff(path, 2, 2, c.samples, pixels, {}, false, c.kind);
        }
        TImageIO io;
        ASSERT_TRUE(io.LoadFromFile(path.string())) << c.name << ": " << io.LastError();
        // Has to stop the test on failure, since the next line dereferences the alpha plane.
        ASSERT_TRUE(io.Bitmap().HasAlphaChannel()) << c.name;
        // Alpha is never multiplied or divided, so it must match exactly, unlike the colours.
        EXPECT_EQ(io.Bitmap().AlphaChannelOrNull()->ScanLine(1)[1], 128) << c.name;
        const TRGB got = io.Bitmap().GetPixelRGB(1, 1);
        // At alpha 128 one step of a premultiplied 8-bit value is about two levels of the straight
        // colour, so rounding alone can cost that much.
        EXPECT_NEAR(got.r, c.colour.r, 2) << c.name;
        EXPECT_NEAR(got.g, c.colour.g, 2) << c.name;
        EXPECT_NEAR(got.b, c.colour.b, 2) << c.name;
    }
}

// ImageMagick keeps a CMYK picture's inks; they must reach the bitmap as colours: through the
// file's profile when it has one, else through the plain ink formula (never as raw inks).
TEST(MagickCmyk, InksBecomeColours)
{
    if (!test::haveConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    IEFileFormatsRestoreBuiltins();
    TempDir dir;
    const std::vector<uint8_t> press = test::pressCmykProfile();
    const std::filesystem::path profile = dir / "press.icc";
    test::writeBytes(profile, press);
    // The percentages on the 0 to 255 scale: 153, 25.5 rounded to 26, 204, and 12.75 rounded to
    // 13. They must match the colour given to convert below.
    const std::array<uint8_t, 4> inks {153, 26, 204, 13}; // 60 %, 10 %, 80 %, 5 %
    // The expected colour is computed from the same profile that is put into the file, so a change
    // of the fixture profile moves both sides together.
    const test::Rgb managed = test::cmykToSrgbReference({inks}, press).at(0);
    // Each channel is (255 - ink) * (255 - black) / 255: red 102 * 242 / 255 = 97, green 229 * 242
    // / 255 = 217, blue 51 * 242 / 255 = 48.
    const test::Rgb plain {97, 217, 48};
    for (bool withProfile : {true, false}) {
        const std::filesystem::path path = dir / (withProfile ? "managed.psd" : "plain.psd");
        // Both files hold the same inks and differ only in the profile, so a difference in the
        // result comes from colour management.
        test::runConvert("-size 8x8 'xc:cmyk(60%,10%,80%,5%)' "
            + (withProfile ? "-profile " + test::shellQuote(profile.string()) + " " : std::string())
            + test::shellQuote("psd:" + path.string()));
        TImageIO io;
        ASSERT_TRUE(io.LoadFromFile(path.string())) << io.LastError();
        // The picture is one flat colour; a pixel from the middle stands for all of it.
        const TRGB got = io.Bitmap().GetPixelRGB(4, 4);
        const test::Rgb want = withProfile ? managed : plain;
        EXPECT_NEAR(got.r, want[0], 1) << path;
        EXPECT_NEAR(got.g, want[1], 1) << path;
        EXPECT_NEAR(got.b, want[2], 1) << path;
        // InputICC tells whether the file brought a profile; it must stay null when the plain
        // formula was used.
        EXPECT_EQ(io.Params().InputICC != nullptr, withProfile) << path;
        // OutputICC describes the converted pixels, so it is needed in both cases, with or without
        // a profile in the file.
        ASSERT_TRUE(io.Params().OutputICC) << "the pixels are sRGB now";
        // 1 is Exif's value for sRGB.
        EXPECT_EQ(io.Params().EXIF_COLORSPACE, 1);
    }
}

// The CRC that PNG uses, computed bit by bit with the reflected polynomial. The register starts
// with all bits set and is inverted at the end; "123456789" gives 0xCBF43926.
uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    // Unsigned, because a plain char of 0x80 or more could be negative and would then flip the
    // upper bits of the register as well.
    for (unsigned char c : bytes) {
        crc ^= c;
        // Eight steps for the eight bits of a byte. 0 - (crc & 1) is all ones when the lowest bit
        // is set and zero otherwise, so the polynomial is mixed in only for a set bit, without a
        // branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    auto be32 = [](uint32_t v) {
        return std::string {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The length counts the data alone, whereas the CRC runs over type and data. A wrong CRC would
    // let the file be refused for damage before its size is judged.
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// Files that cannot be read say why in words a photographer understands: an empty file is
// empty, and a picture the image library refuses for its size gives the size and the limit.
TEST(ReaderMessages, EmptyAndOversizedFilesSayWhy)
{
    TempDir dir;
    // Two extensions, one message: an empty file must be reported as such whichever format its
    // name suggests.
    writeBytes(dir / "empty.jpg", {}, 0);
    writeBytes(dir / "empty.png", {}, 0);
    auto be32 = [](uint32_t v) {
        return std::string {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // 17000 x 16000 one-bit grey: 272 million pixels, beyond the limit; the data never matters.
    const std::string header = be32(17000) + be32(16000) + std::string {1, 0, 0, 0, 0};
    // Explicit lengths keep the nulls in the chunk data, which would otherwise end the string
    // early.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8))
        + pngChunk("IEND", "");
    writeBytes(dir / "huge.png", std::vector<uint8_t>(png.begin(), png.end()), png.size());
    const std::pair<const char*, const char*> cases[] = {
        {"empty.jpg", "the file is empty"},
        {"empty.png", "the file is empty"},
        {"huge.png",
            "the picture is too large: 17000 x 16000 pixels, where the limit is 268435456 pixels "
            "in all and 1048576 on a side"},
    };
    for (const auto& [name, reason] : cases) {
        TImageIO io;
        EXPECT_FALSE(io.LoadFromFile((dir / name).string())) << name;
        // Compared in full, so path, separator and wording are all fixed; changing the limits
        // means changing the expected text above too.
        EXPECT_EQ(io.LastError(), (dir / name).string() + ": " + reason);
    }
}

} // namespace
} // namespace pelmora
