// Orientation through `pelmora-cli convert`: every EXIF orientation with each rotation choice,
// judged by ImageMagick's -auto-orient (how orientation-aware viewers show the output).
#include "tests/support/oriented_pictures.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";
constexpr int kBlock = 8;

struct Rotation {
    const char* option; // empty: no rotation
    int quarterTurns;   // counter-clockwise, as the user sees the picture turn
};

constexpr Rotation kRotations[] = {{"", 0}, {"left", 1}, {"right", -1}};

class ConvertOrientationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram("convert") || !haveProgram("exiftool"))
            GTEST_SKIP() << "ImageMagick and exiftool are the judges here";
    }

    // One source per orientation, then one run per rotation over all of them.
    void checkEveryOrientation(const std::string& extension)
    {
        const RgbPicture upright = blockPicture(3, 2, kBlock);
        std::vector<std::string> sources;
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const auto path = m_dir / ("o" + std::to_string(orientation) + extension);
            writeOrientedFile(path, storedForOrientation(upright, orientation), orientation);
            sources.push_back(shellQuote(path.string()));
        }
        // Lossy sources and outputs move the block colours a little, never across blocks.
        const int tolerance = extension == ".jpg" ? 24 : 0;
        for (const Rotation& rotation : kRotations) {
            const std::string name = *rotation.option ? rotation.option : "none";
            const auto out = m_dir / name;
            std::filesystem::create_directory(out);
            std::string command = kCli + " convert --format " + extension.substr(1) + " --output "
                + shellQuote(out.string());
            if (*rotation.option)
                command += std::string(" --rotate ") + rotation.option;
            for (const auto& s : sources)
                command += " " + s;
            int status = -1;
            const std::string log = runCommand(command + " 2>&1", &status);
            ASSERT_EQ(status, 0) << log;
            const RgbPicture expected = turnedCounterClockwise(upright, rotation.quarterTurns);
            for (int orientation = 1; orientation <= 8; ++orientation) {
                SCOPED_TRACE("orientation " + std::to_string(orientation) + ", rotation " + name);
                const auto output = out / ("o" + std::to_string(orientation) + "_Pm" + extension);
                const RgbPicture shown = magickAutoOriented(output);
                ASSERT_EQ(shown.width, expected.width);
                ASSERT_EQ(shown.height, expected.height);
                EXPECT_LE(blockCentreDifference(shown, expected, kBlock), tolerance);
                // Turned outputs hold upright pixels; the others keep the source's tag.
                EXPECT_EQ(exiftoolOrientation(output), *rotation.option ? 1 : orientation);
            }
        }
    }

    TempDir m_dir;
};

TEST_F(ConvertOrientationTest, TiffSourcesToTiffAreShownAsExpected)
{
    checkEveryOrientation(".tif");
}

TEST_F(ConvertOrientationTest, JpegSourcesToJpegAreShownAsExpected)
{
    checkEveryOrientation(".jpg");
}

} // namespace
