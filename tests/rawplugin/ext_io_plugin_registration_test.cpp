/*
 * Checks how the RAW plug-in's formats enter the host's format list, what the host does when no
 * usable plug-in is found, and how rows handed over by a plug-in become a bitmap. The registration
 * tests build on RawPluginTest and read the outcome in `s_registration`. MissingPluginTest instead
 * strips RAW support from the format list before each test and puts the built-in formats back
 * afterwards, because that list outlives a single test. The row test needs neither setup: it calls
 * IEExtPluginRowsToBitmap directly with hand-made bytes.
 */
#include "tests/rawplugin/raw_plugin_fixture.h"

#include "core/ie_stream.h"
#include "core/progress_rec.h"
#include "imaging/image_loader.h"
#include "rawplugin/ext_io_plugin_read.h"

#include <cstring>
#include <fstream>
#include <thread>

namespace pelmora::test {
namespace {

using PluginRegistrationTest = RawPluginTest;

// The extensions of both types are pooled before the search, so the test does not fix which type
// owns which extension. The list is compared in upper case exactly, while the file name check at
// the end must accept either case.
TEST_F(PluginRegistrationTest, RegistersEveryFormatAsAPluginType)
{
    ASSERT_EQ(s_registration.fileTypes.size(), 2u);
    std::vector<std::string> extensions;
    for (int type : s_registration.fileTypes) {
        EXPECT_GE(type, kIEPluginFileTypeBase);
        const auto format = IEFileFormatFromType(type);
        ASSERT_NE(format, nullptr);
        EXPECT_TRUE(format->IsPlugin);
        EXPECT_TRUE(format->HasReader());
        EXPECT_LE(format->FullName.size(), 80u);
        EXPECT_LE(format->ExtensionList().size(), 80u);
        extensions.insert(extensions.end(), format->Extensions.begin(), format->Extensions.end());
    }
    for (const char* ext :
        {"CRW", "CR2", "CR3", "NEF", "NRW", "ARW", "SR2", "SRF", "RAF", "ORF", "RW2", "RWL", "PEF",
            "DNG", "MRW", "DCR", "KDC", "X3F", "3FR", "IIQ", "ERF", "MEF", "MOS", "SRW", "RAW"}) {
        EXPECT_NE(std::find(extensions.begin(), extensions.end(), ext), extensions.end()) << ext;
    }
    EXPECT_TRUE(IEIsKnownReadableFile("/photos/IMG_0001.cr2"));
    EXPECT_TRUE(IEIsKnownReadableFile("/photos/IMG_0001.DNG"));
}

// A repeated registration counts as loaded but hands back no types, so `loaded` alone does not
// tell a caller that new formats were added.
TEST_F(PluginRegistrationTest, RegisteringAgainIgnoresKnownNames)
{
    const auto again = IERegisterExtIOPlugin("rawlib");
    EXPECT_TRUE(again.loaded);
    EXPECT_TRUE(again.fileTypes.empty());
}

TEST_F(PluginRegistrationTest, ContentTestRecognisesRawData)
{
    const auto format = IEFileFormatFromExtension("DNG");
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(format->TryFunction);
    TIEMemoryStream dng(buildDng(standardScene(32, 32)));
    EXPECT_TRUE(format->TryFunction(dng));
    // The content test has to put the stream back at its start, or whatever reads it next would
    // begin in the middle of the file.
    EXPECT_EQ(dng.Position(), 0);
    TIEMemoryStream jpeg(encodeJpeg(std::vector<uint8_t>(8 * 8 * 3, 90), 8, 8, 90));
    EXPECT_FALSE(format->TryFunction(jpeg));
}

TEST_F(PluginRegistrationTest, ConcurrentReadsDoNotInterfere)
{
    const DngSpec design = standardScene(64, 48);
    const auto file = writeFixture(design);
    // This load finishes before a thread starts, so it serves as the undisturbed result that the
    // parallel ones are compared with.
    auto reference = load(file, [](TIOParamsVals& p) { p.RAW_USECAMERAWB = true; });
    ASSERT_TRUE(reference.result.ok);
    // Sized up front and never grown while the threads run: each thread writes through a reference
    // to its own element, which a reallocation would leave dangling.
    std::vector<RawLoad> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results) {
        threads.emplace_back(
            [&r, &file] { r = load(file, [](TIOParamsVals& p) { p.RAW_USECAMERAWB = true; }); });
    }
    for (auto& t : threads)
        t.join();
    // The results may be read only after the joins above. Comparing whole bitmaps catches decoder
    // state shared between threads even when each load reports success.
    for (const auto& r : results) {
        EXPECT_TRUE(r.result.ok) << r.result.message;
        EXPECT_TRUE(r.bitmap.SameContent(reference.bitmap));
    }
}

// Without the plug-in the program still starts and reads its ordinary formats.
class MissingPluginTest : public ::testing::Test {
protected:
    // Restoring the built-ins first gives a known list whatever ran before; ioRAW then goes, so
    // that entry cannot answer for RAW names.
    void SetUp() override
    {
        IEFileFormatsRestoreBuiltins();
        IEFileFormatRemove(ioRAW);
    }
    // The plug-in formats are unregistered before the built-ins return, so later tests start from
    // the ordinary list.
    void TearDown() override
    {
        IEUnregisterExtIOPlugins();
        IEFileFormatsRestoreBuiltins();
    }
    TempDir m_dir;
};

// Each attempt reuses the name rawlib.so in the same folder, from no file to a text file to a
// foreign library. The format count is compared once at the end and so covers all the attempts.
TEST_F(MissingPluginTest, AbsentOrBrokenLibrariesRegisterNothing)
{
    const auto before = IEFileFormatList().size();
    // Absent.
    auto absent = IERegisterExtIOPluginFrom(m_dir.path(), "rawlib");
    EXPECT_FALSE(absent.loaded);
    EXPECT_FALSE(absent.message.empty());
    // Not a library at all.
    writeBytes(m_dir / "rawlib.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    auto garbage = IERegisterExtIOPluginFrom(m_dir.path(), "rawlib");
    EXPECT_FALSE(garbage.loaded);
    // A real library without the entry points.
    const std::filesystem::path zlib = "/lib/x86_64-linux-gnu/libz.so.1";
    // Where zlib is not at this path, the step is skipped without failing the test.
    if (std::filesystem::exists(zlib)) {
        // Overwriting is needed because the text file from the previous step still has this name.
        std::filesystem::copy_file(
            zlib, m_dir / "rawlib.so", std::filesystem::copy_options::overwrite_existing);
        auto foreign = IERegisterExtIOPluginFrom(m_dir.path(), "rawlib");
        EXPECT_FALSE(foreign.loaded);
        // This wording shows that the attempt got as far as looking for the entry points and did
        // not stop at loading the file.
        EXPECT_NE(foreign.message.find("entry points"), std::string::npos) << foreign.message;
    }
    // A name with a folder in it is refused outright.
    EXPECT_FALSE(IERegisterExtIOPlugin("../rawlib").loaded);
    EXPECT_EQ(IEFileFormatList().size(), before);
    EXPECT_FALSE(IEIsKnownReadableFile("IMG_0001.CR2"));
}

TEST_F(MissingPluginTest, JpegAndTiffStillLoad)
{
    // The folder is still empty here, so the registration has to fail; the rest of the test relies
    // on that.
    ASSERT_FALSE(IERegisterExtIOPluginFrom(m_dir.path(), "rawlib").loaded);
    std::vector<uint8_t> rgb(24 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 40;
        rgb[i + 2] = 30;
    }
    writeBytes(m_dir / "a.jpg", encodeJpeg(rgb, 24, 16, 95));
    writeBytes(m_dir / "a.tif", buildRgbTiff(rgb, 24, 16));
    for (const char* name : {"a.jpg", "a.tif"}) {
        SCOPED_TRACE(name);
        TIEBitmap bitmap;
        TIOParamsVals params;
        TProgressRec progress;
        const auto result
            = IELoadFile((m_dir / name).string(), bitmap, params, progress, TIEReadWhat::Image);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(bitmap.Width(), 24);
        // A pixel well inside the single-coloured picture. The tolerance of 4 leaves room for JPEG
        // loss, and the TIFF is held to the same limit.
        const TRGB c = bitmap.GetPixelRGB(12, 8);
        EXPECT_NEAR(c.r, 200, 4);
        EXPECT_NEAR(c.g, 40, 4);
    }
    // A RAW file now finds no reader and fails with a reason instead of crashing.
    writeDng(m_dir / "b.dng", standardScene(32, 32));
    TIEBitmap bitmap;
    TIOParamsVals params;
    TProgressRec progress;
    EXPECT_FALSE(
        IELoadFile((m_dir / "b.dng").string(), bitmap, params, progress, TIEReadWhat::Image).ok);
}

// One pixel as a plug-in would deliver it, with the depth expected in the parameters. That depth
// describes the source, not the bitmap: the 32-bit case reports 32 bits and one sample although
// its bitmap is 24-bit RGB.
struct RowCase {
    int pixelFormat;
    std::vector<uint8_t> row; // one pixel
    int bitsPerSample;
    int samplesPerPixel;
    TRGB expected;
};

TEST(PluginRowsTest, EveryPixelFormatBecomesRgbOrStaysBilevel)
{
    // The low byte is 0xFF on purpose to the result: taking the high byte gives 0xA0, while
    // rounding to the nearest multiple of 256 would give 0xA1.
    const uint16_t grey16 = 0xA0FF;
    std::vector<uint8_t> g16(2);
    std::memcpy(g16.data(), &grey16, 2);
    const uint16_t rgb48[3] = {0x1200, 0x3400, 0x5600};
    std::vector<uint8_t> c48(6);
    std::memcpy(c48.data(), rgb48, 6);
    // No palette is passed, so index 77 comes out as grey 77. The fourth byte of a 32-bit pixel
    // does not affect the colour. In CMYK 255 is full ink, so cyan alone takes red to 0 and leaves
    // green and blue at 255.
    const RowCase cases[] = {
        {IEX_PF_8BIT_PALETTE, {77}, 8, 1, CreateRGB(77, 77, 77)},
        {IEX_PF_8BIT_GREY, {99}, 8, 1, CreateRGB(99, 99, 99)},
        {IEX_PF_16BIT_GREY, g16, 16, 1, CreateRGB(0xA0, 0xA0, 0xA0)},
        {IEX_PF_24BIT_RGB, {10, 20, 30}, 8, 3, CreateRGB(10, 20, 30)},
        {IEX_PF_32BIT, {40, 50, 60, 255}, 32, 1, CreateRGB(40, 50, 60)},
        {IEX_PF_CMYK, {255, 0, 0, 0}, 8, 4, CreateRGB(0, 255, 255)},
        {IEX_PF_48BIT_RGB, c48, 16, 3, CreateRGB(0x12, 0x34, 0x56)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        TIEBitmap bitmap;
        TIOParamsVals params;
        ASSERT_TRUE(IEExtPluginRowsToBitmap(c.row.data(), 1, 1, c.pixelFormat, bitmap, params));
        EXPECT_EQ(bitmap.PixelFormat(), TIEPixelFormat::ie24RGB);
        EXPECT_EQ(bitmap.GetPixelRGB(0, 0), c.expected);
        EXPECT_EQ(params.BITSPERSAMPLE, c.bitsPerSample);
        EXPECT_EQ(params.SAMPLESPERPIXEL, c.samplesPerPixel);
    }
    // Bilevel rows: 10 pixels in 2 bytes per row.
    const uint8_t bilevel[4] = {0x80, 0x40, 0x00, 0xC0};
    TIEBitmap bitmap;
    TIOParamsVals params;
    ASSERT_TRUE(IEExtPluginRowsToBitmap(bilevel, 10, 2, IEX_PF_1BIT, bitmap, params));
    EXPECT_EQ(bitmap.PixelFormat(), TIEPixelFormat::ie1g);
    // Ten pixels fill one byte and the top two bits of the next; the other six bits are padding.
    // Counting from the high bit, row 0 sets pixels 0 and 9, and row 1 sets pixels 8 and 9.
    EXPECT_EQ(bitmap.ScanLine(0)[0], 0x80);
    EXPECT_EQ(bitmap.ScanLine(1)[1], 0xC0);
    EXPECT_EQ(params.BITSPERSAMPLE, 1);
    // A pixel format number the converter does not know is refused with false.
    EXPECT_FALSE(IEExtPluginRowsToBitmap(bilevel, 1, 1, 9, bitmap, params));

    // A record that asks for the file's own depth keeps 16-bit rows as they are.
    params.ISNATIVEPIXELFORMAT = true;
    const uint16_t deepRows[2][3] = {{0x1234, 0x5678, 0x9ABC}, {1, 2, 65535}};
    ASSERT_TRUE(IEExtPluginRowsToBitmap(
        reinterpret_cast<const uint8_t*>(deepRows), 1, 2, IEX_PF_48BIT_RGB, bitmap, params));
    EXPECT_EQ(bitmap.PixelFormat(), TIEPixelFormat::ie48RGB);
    // Row 1 holds 1, 2 and 65535. A trip through 8 bits would turn the first two into 0, so the
    // byte comparison shows that no precision was lost.
    EXPECT_EQ(std::memcmp(bitmap.ScanLine(1), deepRows[1], 6), 0);
    EXPECT_EQ(params.BITSPERSAMPLE, 16);
    // `params` still has ISNATIVEPIXELFORMAT set from above, so the grey row stays at 16 bits as
    // well.
    const uint16_t greyRow[2] = {7, 60000};
    ASSERT_TRUE(IEExtPluginRowsToBitmap(
        reinterpret_cast<const uint8_t*>(greyRow), 2, 1, IEX_PF_16BIT_GREY, bitmap, params));
    EXPECT_EQ(bitmap.PixelFormat(), TIEPixelFormat::ie16g);
    EXPECT_EQ(std::memcmp(bitmap.ScanLine(0), greyRow, 4), 0);
}

} // namespace
} // namespace pelmora::test
