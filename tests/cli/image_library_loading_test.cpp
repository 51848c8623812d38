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

// The loader names every library it maps.
TEST_F(ImageLibraryLoading, OnlyAFileOfItsFormatsLoadsTheImageMagickReader)
{
    struct Case {
        std::string arguments;
        bool loadsMagick;
    };
    const Case cases[] = {
        {"info --json " + in("a.jpg"), false},
        {"info --json " + in("b.png"), false}, // metadata never needs the pixels' decoder
        {"convert --output " + out() + " " + in("a.jpg"), false},
        {"convert --output " + out() + " " + in("b.png"), true},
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
    }
    EXPECT_TRUE(std::filesystem::exists(m_dir / "out/b_Pm.jpg"));
}

// A copy of the program without the module converts everything else; a file that needs the
// module fails with its name and the reason, and the run says so in its exit status.
TEST_F(ImageLibraryLoading, WithoutTheModuleItsFormatsFailByName)
{
    const auto bin = m_dir / "bin";
    std::filesystem::create_directory(bin);
    std::filesystem::copy_file(kCli, bin / "pelmora-cli");
    const std::string cli = shellQuote((bin / "pelmora-cli").string());
    int status = -1;
    std::string log
        = runCommand(cli + " convert --output " + out() + " " + in("a.jpg") + " 2>&1", &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_TRUE(std::filesystem::exists(m_dir / "out/a_Pm.jpg")) << log;
    log = runCommand(cli + " convert --output " + out() + " " + in("b.png") + " 2>&1", &status);
    EXPECT_NE(status, 0) << log;
    EXPECT_NE(log.find("b.png"), std::string::npos) << log;
    EXPECT_NE(log.find("pelmora_magick.so"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out/b_Pm.jpg"));
}

} // namespace
