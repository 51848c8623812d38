// The program run as scripts run it, once per file: it loads the ImageMagick reader only when a
// file of that library's formats is read, and finds it beside itself, never elsewhere.
#include "tests/support/colour_fixtures.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace pelmora::test;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

class ImageLibraryLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeBytes(m_dir / "a.jpg", makeJpeg(16, 8, 200, 100, 50));
        writePng(m_dir / "b.png", 2, 1, 3, {255, 0, 0, 0, 0, 255}, {});
        std::filesystem::create_directory(m_dir / "out");
    }

    std::string in(const char* name) const { return shellQuote((m_dir / name).string()); }
    std::string out() const { return shellQuote((m_dir / "out").string()); }

    TempDir m_dir;
};

// The loader names every library it maps: ImageMagick comes with its module, libheif (and the
// AV1 and HEVC codecs it pulls in) with the format libraries' module, libexiv2 with the XMP
// toolkit's module, which only the user's fields written into a packet need.
TEST_F(ImageLibraryLoading, OnlyTheWorkThatNeedsThemLoadsTheImageLibraries)
{
    struct Case {
        std::string arguments;
        bool loadsMagick;
        bool loadsHeif;
        bool loadsXmp = false;
    };
    const std::string output = "convert --output " + out() + " ";
    const Case cases[] = {
        {"info --json " + in("a.jpg"), false, false},
        {"info --json " + in("b.png"), false, false}, // metadata never needs the pixels' decoder
        {output + in("a.jpg"), false, false},
        {output + in("b.png"), true, false},
        {output + "--format avif " + in("a.jpg"), false, true},
        {output + "--copyright 'K. Kim' --name-template c " + in("a.jpg"), false, false, true},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string loaded = runCommand(
            "LD_DEBUG=files " + kCli + " " + c.arguments + " 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 0) << c.arguments << "\n" << loaded;
        EXPECT_NE(loaded.find("libc.so"), std::string::npos) << "the loader's trace is missing";
        EXPECT_EQ(loaded.find("pelmora_magick.so") != std::string::npos, c.loadsMagick)
            << c.arguments;
        EXPECT_EQ(loaded.find("libMagick") != std::string::npos, c.loadsMagick) << c.arguments;
        EXPECT_EQ(loaded.find("pelmora_formatlibs.so") != std::string::npos, c.loadsHeif)
            << c.arguments;
        EXPECT_EQ(loaded.find("libheif") != std::string::npos, c.loadsHeif) << c.arguments;
        EXPECT_EQ(loaded.find("pelmora_xmp.so") != std::string::npos, c.loadsXmp) << c.arguments;
        EXPECT_EQ(loaded.find("libexiv2") != std::string::npos, c.loadsXmp) << c.arguments;
    }
    EXPECT_TRUE(std::filesystem::exists(m_dir / "out/b_Pm.jpg"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "out/a_Pm.avif"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "out/c.jpg"));
}

// A copy of the program without its modules converts everything else; a file that needs one
// fails with its name and the module's, and the run says so in its exit status.
TEST_F(ImageLibraryLoading, WithoutTheModulesTheirFormatsFailByName)
{
    const auto bin = m_dir / "bin";
    std::filesystem::create_directory(bin);
    std::filesystem::copy_file(kCli, bin / "pelmora-cli");
    const std::string cli
        = shellQuote((bin / "pelmora-cli").string()) + " convert --output " + out() + " ";
    int status = -1;
    std::string log = runCommand(cli + in("a.jpg") + " 2>&1", &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_TRUE(std::filesystem::exists(m_dir / "out/a_Pm.jpg")) << log;
    struct Case {
        std::string arguments;
        const char* source;
        const char* module;
        const char* output;
    };
    const Case cases[] = {
        {in("b.png"), "b.png", "pelmora_magick.so", "out/b_Pm.jpg"},
        {"--format avif " + in("a.jpg"), "a.jpg", "pelmora_formatlibs.so", "out/a_Pm.avif"},
        {"--format webp " + in("a.jpg"), "a.jpg", "pelmora_formatlibs.so", "out/a_Pm.webp"},
        {"--copyright 'K. Kim' --name-template c " + in("a.jpg"), "a.jpg", "pelmora_xmp.so",
            "out/c.jpg"},
    };
    for (const Case& c : cases) {
        log = runCommand(cli + c.arguments + " 2>&1", &status);
        EXPECT_NE(status, 0) << log;
        EXPECT_NE(log.find(c.source), std::string::npos) << log;
        EXPECT_NE(log.find(c.module), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(m_dir / c.output)) << c.output;
        // Each place looked in is named once, with the loader's reason.
        const std::string looked = (bin / c.module).string();
        const size_t errorLine = log.find("....Error");
        ASSERT_NE(errorLine, std::string::npos) << log;
        const std::string line = log.substr(errorLine, log.find('\n', errorLine) - errorLine);
        size_t named = 0;
        for (size_t at = line.find(looked); at != std::string::npos; at = line.find(looked, at + 1))
            ++named;
        EXPECT_EQ(named, 1u) << line;
    }
}

} // namespace
