// `pelmora-cli convert --min-rating/--label/--skip-rejected`: which files of a shoot a run takes
// by the sidecars exiftool wrote and by the camera's own rating, and the rating and label the
// outputs carry, read back by exiftool and exiv2.
#include "tests/support/camera_exif.h"
#include "tests/support/exiftool_reader.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace pelmora::test;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

// Each test gets a fresh shoot of five one-letter JPEGs, since gtest builds a new fixture per
// test. a, b, c and e have sidecars with different decisions, and d has none. `run` converts all
// five and reports which came out.
class ConvertDecisions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from here and gtest then leaves out the test body, so no test meets a
        // half-built shoot.
        if (!haveProgram("exiftool") || !haveProgram("exiv2"))
            GTEST_SKIP() << "exiftool writes the sidecars and judges the outputs";
        // The camera EXIF of every file says 3 stars; a sidecar overrides it.
        const std::pair<const char*, const char*> shoot[] = {
            {"a", "-XMP-xmp:Rating=5 -XMP-xmp:Label=Red"},
            {"b", "-XMP-xmp:Rating=2 -XMP-xmp:Label=Blue"},
            {"c", "-XMP-xmp:Rating=-1 -XMP-xmp:Label=Red"},
            {"d", nullptr},
            {"e", "-XMP-xmp:Rating=0"},
        };
        for (const auto& [name, sidecar] : shoot) {
            const fs::path file = dir / (std::string(name) + ".jpg");
            writeBytes(file, jpegWithExifBlock(CameraExif {}.tiff()));
            // Both names of sidecar in use.
            const std::string xmp = std::string(name) + (*name == 'b' ? ".xmp" : ".jpg.xmp");
            // Without a sidecar, d falls back on the camera's 3 stars. The tag arguments go in
            // unquoted so that the shell splits them into separate options.
            if (sidecar != nullptr)
                runCommand("exiftool -q -o " + shellQuote((dir / xmp).string()) + " " + sidecar);
        }
    }

    // Converts the whole shoot with `options` and answers the first letters of the files written,
    // which identify the sources because their names are single letters. The outputs stay in `out`
    // until the next call.
    std::set<std::string> run(const std::string& options, int& status)
    {
        const fs::path out = dir / "out";
        // A test may call this several times; files left from an earlier case would count as
        // converted in this one.
        fs::remove_all(out);
        fs::create_directory(out);
        std::string command
            = kCli + " convert --output " + shellQuote(out.string()) + " " + options;
        for (const char* name : {"a", "b", "c", "d", "e"})
            command += " " + shellQuote((dir / (std::string(name) + ".jpg")).string());
        // stderr is merged in so that usage messages can be searched and shown when a check fails.
        lastOutput = runCommand(command + " 2>&1", &status);
        std::set<std::string> converted;
        for (const auto& entry : fs::directory_iterator(out))
            converted.insert(entry.path().filename().string().substr(0, 1));
        return converted;
    }

    TempDir dir;
    std::string lastOutput;
};

TEST_F(ConvertDecisions, FiltersTakeTheFilesTheirDecisionsMatch)
{
    // Ratings are a 5, b 2, c -1, d 3 from the camera, e 0. So `--min-rating 3` takes a and d,
    // while e's 0 overrides its camera's 3 stars. Only -1 counts as rejected, so `--skip-rejected`
    // keeps e. Labels match in any case and repeated `--label` options add up, but different
    // filters must all hold: b is blue with 2 stars, so `--min-rating 4 --label blue` takes
    // nothing and still exits with 0.
    const std::pair<const char*, std::set<std::string>> cases[] = {
        {"--min-rating 3", {"a", "d"}},
        {"--label red", {"a", "c"}},
        {"--label RED --skip-rejected", {"a"}},
        {"--label red,blue --min-rating 2", {"a", "b"}},
        {"--label red --label blue", {"a", "b", "c"}},
        {"--skip-rejected", {"a", "b", "d", "e"}},
        {"--min-rating 4 --label blue", {}},
        {"", {"a", "b", "c", "d", "e"}},
    };
    for (const auto& [options, expected] : cases) {
        int status = -1;
        EXPECT_EQ(run(options, status), expected) << options << "\n" << lastOutput;
        EXPECT_EQ(status, 0) << options << "\n" << lastOutput;
    }
}

TEST_F(ConvertDecisions, OutputsCarryTheSidecarsRatingAndLabel)
{
    int status = -1;
    // Stops the test on a mismatch, because the loop below reads these three outputs.
    ASSERT_EQ(run("--label red,blue", status), (std::set<std::string> {"a", "b", "c"}))
        << lastOutput;
    const std::tuple<const char*, const char*, const char*> expected[]
        = {{"a", "5", "Red"}, {"b", "2", "Blue"}, {"c", "-1", "Red"}};
    for (const auto& [name, rating, label] : expected) {
        const fs::path output = dir / "out" / (std::string(name) + "_Pm.jpg");
        // `-n` has exiftool print raw values instead of its readable conversions.
        auto tags = exiftoolValues(output, {"XMP-xmp:Rating", "XMP-xmp:Label"}, "-n");
        EXPECT_EQ(tags["Rating"], rating) << name;
        EXPECT_EQ(tags["Label"], label) << name;
        // A second reader checks the label; `tr` drops the line end so that the comparison is
        // exact.
        EXPECT_EQ(runCommand("exiv2 -K Xmp.xmp.Label -Pv " + shellQuote(output.string())
                      + " 2>/dev/null | tr -d '\\n'"),
            label)
            << name;
    }
}

TEST_F(ConvertDecisions, BadChoicesAreUsageErrors)
{
    // The comma in `red,` leaves an empty second name, which is refused like an unknown one.
    const std::pair<const char*, const char*> cases[] = {
        {"--label pink", "--label takes red, yellow, green, blue or purple, not 'pink'"},
        {"--label red,", "--label takes red, yellow, green, blue or purple, not ''"},
        {"--min-rating 6", "--min-rating needs a whole number from 1 to 5"},
        {"--min-rating 0", "--min-rating needs a whole number from 1 to 5"},
        {"--min-rating three", "--min-rating needs a whole number from 1 to 5, not 'three'"},
    };
    for (const auto& [options, message] : cases) {
        // Starts at a value the check below refuses, so a status that was never set cannot pass.
        int status = 0;
        run(options, status);
        EXPECT_EQ(status, 2) << options;
        EXPECT_NE(lastOutput.find(message), std::string::npos) << options << "\n" << lastOutput;
    }
}

} // namespace
