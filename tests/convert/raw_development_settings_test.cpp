// The development choices in the per-image settings file and in a run's record.
#include "convert/raw_development.h"
#include "convert/raw_settings_file.h"

#include "core/pelmora_error.h"
#include "metadata/io_params_vals.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace pelmora::test {
namespace {

// Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces any earlier content. The temporary stream is closed at the end of the statement, so the
// text is on disk before the next call reads it.
void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Only the image's path is used; the image itself is never created. The settings file has the same
// stem in the same folder.
class RawDevelopmentSettingsTest : public ::testing::Test {
protected:
    std::filesystem::path image() const { return m_dir / "IMG_0001.CR2"; }
    std::filesystem::path settings() const { return m_dir / "IMG_0001.pmz"; }
    TempDir m_dir;
};

// Each value differs from what an untouched picture gets and lies inside the accepted range, so a
// key lost on the way to the file or back breaks the comparison with this object.
RawDevelopment everyChoice()
{
    RawDevelopment d;
    d.demosaic = RawDemosaic::Dcb;
    d.highlights = RawHighlights::Rebuild;
    d.denoise = 250;
    d.fbdd = 1;
    d.exposure = -1.5;
    d.temperature = RawWhiteTemperature {4300, 1.05};
    d.tone = RawTone::Accurate;
    return d;
}

TEST_F(RawDevelopmentSettingsTest, NoChoiceWritesTheElevenKeysAlone)
{
    WriteRawSettings(image(), TIOParamsVals {}, RawWhiteBalance::Camera, 1.5, "P");
    const std::string text = readText(settings());
    // Finding the brightness first proves that the file was written; an empty text would pass all
    // the checks for absent keys below.
    EXPECT_NE(text.find("bright = 1.5"), std::string::npos) << text;
    for (const char* key :
        {"demosaic", "highlights", "denoise", "fbdd", "exposure", "temperature", "tint", "tone"})
        EXPECT_EQ(text.find(key), std::string::npos) << key << " in\n" << text;
    EXPECT_TRUE(ReadRawSettings(image()).development.Empty());
}

TEST_F(RawDevelopmentSettingsTest, EveryChoiceRoundTrips)
{
    WriteRawSettings(image(), TIOParamsVals {}, RawWhiteBalance::Camera, 1, "P", everyChoice());
    const std::string text = readText(settings());
    // If this key were missing, the position would be npos, the largest size_t, and every order
    // check below would fail as well.
    const size_t bright = text.find("bright = 1");
    for (const char* line : {"demosaic = dcb", "highlights = rebuild", "denoise = 250", "fbdd = 1",
             "exposure = -1.5", "temperature = 4300", "tint = 1.05", "tone = accurate"}) {
        // A missing line also gives npos, which is greater than any real position and would pass
        // the order check, so its presence is tested separately.
        const size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << line << " missing from\n" << text;
        EXPECT_GT(at, bright) << line << " comes after the Part's keys";
    }
    EXPECT_EQ(ReadRawSettings(image()).development, everyChoice());
}

TEST_F(RawDevelopmentSettingsTest, AChoiceTakenBackIsWrittenNeutral)
{
    // The first write leaves all the keys in the file. The second must overwrite those it has no
    // choice for, not skip them: denoise goes from 250 to 0 and exposure from -1.5 to 0, otherwise
    // the old choices would come back on reading.
    WriteRawSettings(image(), TIOParamsVals {}, RawWhiteBalance::Camera, 1, "P", everyChoice());
    RawDevelopment fewer;
    fewer.demosaic = RawDemosaic::Ahd;
    WriteRawSettings(image(), TIOParamsVals {}, RawWhiteBalance::Automatic, 1, "P", fewer);
    const RawSettings read = ReadRawSettings(image());
    EXPECT_EQ(read.development.demosaic, RawDemosaic::Ahd);
    EXPECT_EQ(read.development.highlights, RawHighlights::Clip);
    EXPECT_EQ(read.development.denoise, 0.0);
    EXPECT_EQ(read.development.fbdd, 0);
    EXPECT_EQ(read.development.exposure, 0.0);
    EXPECT_FALSE(read.development.temperature) << "temperature 0 leaves the flags in charge";
    EXPECT_EQ(read.development.tone, RawTone::Classic);
    EXPECT_EQ(read.whiteBalance(), RawWhiteBalance::Automatic);

    // Neutral values develop as an untouched file does.
    TIOParamsVals neutral, untouched;
    ApplyRawSettings(read, neutral);
    ApplyRawSettings(RawSettings {}, untouched);
    EXPECT_EQ(neutral.RAW_HIGHLIGHTS, untouched.RAW_HIGHLIGHTS);
    EXPECT_EQ(neutral.RAW_TONE, untouched.RAW_TONE);
    EXPECT_EQ(neutral.RAW_WBTEMPERATURE, untouched.RAW_WBTEMPERATURE);
}

TEST_F(RawDevelopmentSettingsTest, BadValuesNameTheFileKeyAndValue)
{
    // The expected text is only a fragment of the reason, so a list of allowed words may go on
    // after the ones given here. Numbers are quoted as typed, which is why "+4" keeps its sign,
    // and a word where a number belongs gets a message other than the range one.
    struct Case {
        const char* line;
        const char* says;
    } cases[] = {
        {"demosaic=amaze", "[RAW Option] demosaic: 'amaze' is not one of bilinear, vng"},
        {"highlights=Blend", "[RAW Option] highlights: 'Blend' is not one of clip, unclip"},
        {"denoise=-4", "[RAW Option] denoise: -4 is out of range (0 to 2000)"},
        {"fbdd=1.5", "[RAW Option] fbdd: '1.5' is not 0, 1 or 2"},
        {"exposure=+4", "[RAW Option] exposure: +4 is out of range (-3 to 3)"},
        {"exposure=bright", "[RAW Option] exposure: 'bright' is not a number"},
        {"temperature=900", "[RAW Option] temperature: 900 is out of range (2000 to 25000)"},
        {"tint=3", "[RAW Option] tint: 3 is out of range (0.5 to 2)"},
        {"tone=srgb", "[RAW Option] tone: 'srgb' is not one of classic, accurate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case rewrites the whole file with one bad key after a good one, so the reason can
        // only concern that key.
        writeText(settings(), std::string("[RAW Option]\r\ncwb=yes\r\n") + c.line + "\r\n");
        try {
            ReadRawSettings(image());
            // This does not end the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const PelmoraError& error) {
            EXPECT_EQ(error.code(), ErrorCode::CorruptData);
            EXPECT_EQ(error.path(), settings().string());
            EXPECT_NE(error.reason().find(c.says), std::string::npos) << error.reason();
        }
    }
}

// The run's choices fill in what the file leaves unset; the file's own win; a run's white
// balance applies only where the file names none.
TEST_F(RawDevelopmentSettingsTest, FileChoicesOverrideTheRunsChoiceByChoice)
{
    // These values differ from the ones in the files below, so each result shows whether it came
    // from the run or from the file.
    RawDevelopment run;
    run.demosaic = RawDemosaic::Vng;
    run.exposure = 1;
    run.temperature = RawWhiteTemperature {3200, 1};
    // In the third case exposure=0 counts as a choice and beats the run's 1, and awb=yes puts
    // aside both the run's 3200 K and its automatic balance; the missing cwb then wins as the last
    // flag. In the fourth, 5000 K replaces 3200 K, but a temperature is no flag, so the run's
    // automatic balance stays.
    struct Case {
        const char* file; // content of the settings file, "" for none
        const char* demosaic;
        double exposure;
        double kelvin;
        bool autoWB;
        bool cameraWB;
    } cases[] = {
        {"", "vng", 1, 3200, true, false},
        {"[RAW Option]\r\ndemosaic=dht\r\n", "dht", 1, 3200, true, false},
        // A named flag makes the file's white balance count; a missing "cwb" reads as "yes".
        {"[RAW Option]\r\nawb=yes\r\nexposure=0\r\n", "vng", 0, 0, false, true},
        {"[RAW Option]\r\ntemperature=5000\r\ntint=1.1\r\n", "vng", 1, 5000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Clears the file of the previous case, so that an empty entry really means no settings
        // file. Removing an absent file is not an error.
        std::filesystem::remove(settings());
        if (*c.file)
            writeText(settings(), c.file);
        TIOParamsVals params;
        ApplyRawSettings(ReadRawSettings(image()), params, run, RawWhiteBalance::Automatic);
        EXPECT_EQ(params.RAW_DEMOSAIC, c.demosaic);
        EXPECT_EQ(params.RAW_EXPOSURE, c.exposure);
        EXPECT_EQ(params.RAW_WBTEMPERATURE, c.kelvin);
        EXPECT_EQ(params.RAW_USEAUTOWB, c.autoWB);
        EXPECT_EQ(params.RAW_USECAMERAWB, c.cameraWB);
    }
    // Without a run white balance, a missing file still means the camera's (the readers'
    // default), and the choices of the previous picture never linger.
    TIOParamsVals params;
    params.RAW_DEMOSAIC = "dcb";
    params.RAW_TONE = "accurate";
    // No test writes settings for this image, so the values set above must be replaced by
    // defaults: an empty string for the demosaic method, a named value for the tone.
    ApplyRawSettings(ReadRawSettings(m_dir / "other.CR2"), params);
    EXPECT_TRUE(params.RAW_USECAMERAWB);
    EXPECT_EQ(params.RAW_DEMOSAIC, "");
    EXPECT_EQ(params.RAW_TONE, "classic");
}

} // namespace
} // namespace pelmora::test
