// The RAW development choices on the command line and in the per-image settings file, judged by
// libtiff on what the run wrote.
#include "tests/support/dng_builder.h"
#include "tests/support/libtiff_decode.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace pelmora::test;

// Checks the RAW options from both ends: the messages for bad values, and the pixels that good
// values produce. The fixture writes a synthetic DNG before each of its tests; develop puts an
// optional settings file beside it, runs the program and returns the decoded samples. Those
// samples are compared exactly, so development has to be repeatable from run to run. The tests
// expect exit status 2 for a mistake on the command line and 1 for a source that failed.
const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

std::string cli(const std::string& arguments, int& status)
{
    return runCommand(kCli + " convert " + arguments + " 2>&1", &status);
}

TEST(ConvertRawChoices, BadValuesAreUsageErrors)
{
    // x.dng is not created here: the option value has to be refused with status 2 whether or not
    // the source exists. Messages are matched as substrings, so a list such as "bilinear, vng" may
    // go on after the quoted part.
    const std::pair<const char*, const char*> cases[] = {
        {"--raw-demosaic amaze x.dng", "--raw-demosaic: 'amaze' is not one of bilinear, vng"},
        {"--raw-highlights magenta x.dng", "--raw-highlights: 'magenta' is not one of clip"},
        {"--raw-denoise loud x.dng", "--raw-denoise: 'loud' is not a number (0 to 2000)"},
        {"--raw-denoise 5000 x.dng", "--raw-denoise: 5000 is out of range (0 to 2000)"},
        {"--raw-fbdd 3 x.dng", "--raw-fbdd takes off, light or full"},
        {"--raw-exposure 3.5 x.dng", "--raw-exposure: 3.5 is out of range (-3 to 3)"},
        {"--raw-wb tungsten x.dng", "--raw-wb takes camera, auto, default or KELVIN[/TINT]"},
        {"--raw-wb 1000 x.dng", "--raw-wb temperature: 1000 is out of range (2000 to 25000)"},
        {"--raw-wb 5000/4 x.dng", "--raw-wb tint: 4 is out of range (0.5 to 2)"},
        {"--raw-tone srgb x.dng", "--raw-tone: 'srgb' is not one of classic, accurate"},
    };
    for (const auto& [arguments, message] : cases) {
        // Starts at 0 rather than 2, so a status that was not filled in cannot pass for the
        // expected one.
        int status = 0;
        const std::string out = cli(arguments, status);
        EXPECT_EQ(status, 2) << arguments;
        EXPECT_NE(out.find(message), std::string::npos) << arguments << "\n" << out;
    }
}

TEST(ConvertRawChoices, HelpDocumentsThem)
{
    int status = 0;
    const std::string help = cli("--help", status);
    for (const char* option : {"--raw-demosaic bilinear|vng|ppg|ahd|dcb|dht|aahd",
             "--raw-highlights clip|unclip|blend|rebuild", "--raw-denoise N|light|medium|strong",
             "--raw-fbdd off|light|full", "--raw-exposure EV",
             "--raw-wb camera|auto|default|KELVIN[/TINT]", "--raw-tone classic|accurate"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

class ConvertRawChoicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DngSpec design = standardScene(96, 64);
        // A gradient in red and green over constant blue. Red runs from 0.05 at x = 0 to about
        // 0.94 at x = 95, so the backdrop itself stays below 1.
        design.backdrop = [](int x, int y) {
            return DngColour {0.05 + 0.9 * x / 96, 0.05 + 0.9 * y / 64, 0.3};
        };
        // At 1.6 in each channel this region lies well above the backdrop, which gives the
        // highlights choices something to work on.
        design.regions.push_back({60, 4, 30, 20, {1.6, 1.6, 1.6}});
        writeDng(m_dir / "shot.dng", design);
    }

    // The pixels of the TIFF one run writes of shot.dng, with `pmz` as its settings file.
    std::vector<uint16_t> develop(const std::string& options, const std::string& pmz)
    {
        // Removes the settings file of an earlier call, which would otherwise steer this run too.
        // Removing a file that is not there is no error.
        fs::remove(m_dir / "shot.pmz");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the program starts.
        if (!pmz.empty())
            std::ofstream(m_dir / "shot.pmz") << pmz;
        // The counter gives each run a folder of its own (out0, out1 and so on), so the picture
        // decoded below cannot be left over from an earlier call.
        const fs::path out = m_dir / ("out" + std::to_string(m_runs++));
        int status = -1;
        const std::string log = cli("--format tif --output " + shellQuote(out.string()) + " "
                + options + " " + shellQuote((m_dir / "shot.dng").string()),
            status);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The caller goes on after a failure, with whatever samples there are.
        EXPECT_EQ(status, 0) << options << "\n" << log;
        const LibtiffPicture picture = decodeWithLibtiff(out / "shot_Pm.tif");
        EXPECT_TRUE(picture.ok) << picture.error;
        return picture.samples;
    }

    TempDir m_dir;
    int m_runs = 0;
};

// Every option changes the picture, and a settings file that names the choice's neutral value
// takes it back to what no option makes.
TEST_F(ConvertRawChoicesTest, EachOptionDevelopsAndTheSettingsFileWins)
{
    const std::vector<uint16_t> plain = develop("", "");
    // Without this, two failed runs that both return no samples would compare as equal.
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(develop("--raw-demosaic bilinear --raw-highlights clip --raw-denoise 0 "
                      "--raw-fbdd off --raw-exposure 0 --raw-wb camera --raw-tone classic",
                  ""),
        plain)
        << "the neutral values are today's development";
    // Each option must move the picture away from plain. Both white balance rows are undone by the
    // same key, cwb=yes.
    const std::pair<const char*, const char*> cases[] = {
        {"--raw-demosaic ahd", "demosaic=bilinear"},
        {"--raw-highlights blend", "highlights=clip"},
        {"--raw-denoise strong", "denoise=0"},
        {"--raw-fbdd full", "fbdd=0"},
        {"--raw-exposure -1", "exposure=0"},
        {"--raw-wb 3000/1.2", "cwb=yes"},
        {"--raw-wb default", "cwb=yes"},
        {"--raw-tone accurate", "tone=classic"},
    };
    for (const auto& [option, neutral] : cases) {
        SCOPED_TRACE(option);
        EXPECT_NE(develop(option, ""), plain);
        // The option is still on the command line here, so getting plain back shows that the file
        // overrides it. With eight cases the test develops 18 times: two runs before the loop and
        // two for each case.
        EXPECT_EQ(develop(option, std::string("[RAW Option]\r\n") + neutral + "\r\n"), plain);
    }
}

TEST_F(ConvertRawChoicesTest, ABadSettingsFileFailsThatFileNamingTheKey)
{
    fs::remove_all(m_dir / "bad");
    // Written directly and not through develop, which expects the run to succeed.
    std::ofstream(m_dir / "shot.pmz") << "[RAW Option]\r\nhighlights=pink\r\n";
    int status = 0;
    const std::string log = cli("--format tif --output " + shellQuote((m_dir / "bad").string())
            + " " + shellQuote((m_dir / "shot.dng").string()),
        status);
    // A bad value in the file beside a source counts as a failure of that source, not as a usage
    // error, hence 1 and not 2.
    EXPECT_EQ(status, 1) << log;
    EXPECT_NE(
        log.find("[RAW Option] highlights: 'pink' is not one of clip, unclip, blend, rebuild"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("shot.pmz"), std::string::npos) << log;
}

} // namespace
