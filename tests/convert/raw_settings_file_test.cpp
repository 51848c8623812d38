/*
 * Checks how RAW options kept in a text file beside an image are named, written, read back and
 * applied to the reading parameters. Tests either let WriteRawSettings make the file and search
 * its text, or write the text by hand and pass it through ReadRawSettings and, where the outcome
 * matters, ApplyRawSettings or EnforceRawBrightRange. The image is never created; its path alone
 * leads to the settings file. Text is read and written in binary mode, so line ends are compared
 * as they stand on disk.
 */
#include "convert/raw_settings_file.h"

#include "core/pelmora_error.h"
#include "metadata/io_params_vals.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace pelmora::test {
namespace {

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The unnamed stream closes at the end of the statement, so the code under test finds the complete
// text. Earlier content is replaced.
void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The extension starts at the last dot of the file name, so a.b.nef keeps "a.b". Files that differ
// only in extension, such as IMG_0001.CR2 and IMG_0001.JPG, share one settings file.
TEST(RawSettingsPathTest, ReplacesTheExtensionOfTheFileNameOnly)
{
    EXPECT_EQ(RawSettingsPath("/photos/IMG_0001.CR2"), "/photos/IMG_0001.pmz");
    EXPECT_EQ(RawSettingsPath("/photos/IMG_0001.JPG"), "/photos/IMG_0001.pmz");
    EXPECT_EQ(RawSettingsPath("/photos/a.b.nef"), "/photos/a.b.pmz");
    // A dotted folder must not swallow the file name.
    EXPECT_EQ(RawSettingsPath("/my.photos/IMG_0002"), "/my.photos/IMG_0002.pmz");
}

// Fifteen digits hide the rounding of binary fractions: 5.6 is stored as about 5.5999999999999996
// but must be written as 5.6. Trailing zeros are dropped, so 1 has no decimal point.
TEST(RawSettingsDecimalTest, ShortestFormUpToFifteenDigits)
{
    EXPECT_EQ(RawSettingsDecimal(1), "1");
    EXPECT_EQ(RawSettingsDecimal(1.5), "1.5");
    EXPECT_EQ(RawSettingsDecimal(1 / 0.004), "250");
    EXPECT_EQ(RawSettingsDecimal(5.6), "5.6");
    EXPECT_EQ(RawSettingsDecimal(0), "0");
    EXPECT_EQ(RawSettingsDecimal(1.0 / 3), "0.333333333333333");
}

class RawSettingsFileTest : public ::testing::Test {
protected:
    std::filesystem::path image() const { return m_dir / "IMG_0001.CR2"; }
    std::filesystem::path settings() const { return m_dir / "IMG_0001.pmz"; }
    TempDir m_dir;
};

TEST_F(RawSettingsFileTest, WritesTheElevenKeysInOrder)
{
    TIOParamsVals shown;
    shown.EXIF_MAKE = "Canon";
    shown.EXIF_MODEL = "EOS 5D";
    shown.EXIF_COPYRIGHT = "© 김철수";
    shown.EXIF_DATETIMEORIGINAL = "2024:05:06 07:08:09";
    // Written as a fraction of a second: 1 / 0.004 = 250 gives "1/250 s".
    shown.EXIF_EXPOSURETIME = 0.004;
    shown.EXIF_FNUMBER = 5.6;
    WriteRawSettings(
        image(), shown, RawWhiteBalance::Automatic, 2.5, "Pelmora v1.1 - RAW image file convert");
    const std::string text = readText(settings());
    const char* expected[] = {
        "[EXIF info]",
        "Software = Pelmora v1.1 - RAW image file convert",
        "Camera Make = Canon",
        "Camera Model = EOS 5D",
        "Copyright = © 김철수",
        "Date/Time Original = 2024:05:06 07:08:09",
        "[info]",
        "Shutter Speed = 1/250 s",
        "F-Number = F5.6",
        "[RAW Option]",
        "dwb = no",
        "awb = yes",
        "cwb = no",
        "bright = 2.5",
    };
    // Each search starts where the previous line ended, so the loop checks the order as well as
    // the presence. It has to stop at the first missing line, because adding a length to npos
    // would wrap around to the start of the text.
    size_t at = 0;
    for (const char* line : expected) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found + std::strlen(line);
    }
    const RawSettings read = ReadRawSettings(image());
    EXPECT_EQ(read.whiteBalance(), RawWhiteBalance::Automatic);
    EXPECT_DOUBLE_EQ(read.bright, 2.5);
}

TEST_F(RawSettingsFileTest, UnknownExposureAndFNumber)
{
    // Nothing is filled in here. An unknown exposure time leaves the value empty after "= ", while
    // an unknown F-number is still written, as F0.
    TIOParamsVals shown;
    WriteRawSettings(image(), shown, RawWhiteBalance::Camera, 1, "Pelmora");
    const std::string text = readText(settings());
    EXPECT_NE(text.find("Shutter Speed = \n"), std::string::npos) << text;
    EXPECT_NE(text.find("F-Number = F0"), std::string::npos) << text;
    EXPECT_NE(text.find("bright = 1\n"), std::string::npos) << text;
}

TEST_F(RawSettingsFileTest, RewritingUpdatesInPlaceAndKeepsOtherContent)
{
    // The section and the AWB key are spelled in another case than the writer's own, and two
    // entries are foreign to it. Writing twice shows that the second write changes the keys the
    // first one added and does not append them again.
    writeText(settings(), "[Mine]\nnote = keep me\n\n[raw option]\nAWB = yes\ncustom = 7\n");
    TIOParamsVals shown;
    WriteRawSettings(image(), shown, RawWhiteBalance::Default, 3, "Pelmora");
    WriteRawSettings(image(), shown, RawWhiteBalance::Camera, 4, "Pelmora");
    const std::string text = readText(settings());
    EXPECT_NE(text.find("note = keep me"), std::string::npos) << text;
    EXPECT_NE(text.find("custom = 7"), std::string::npos) << text;
    // Names compare without regard to case: the existing section and key are reused.
    EXPECT_EQ(text.find("[RAW Option]"), std::string::npos) << text;
    size_t count = 0;
    // The step past each match keeps the search from finding the same place for ever.
    for (size_t at = 0; (at = text.find("bright", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 1u) << text;
    const RawSettings read = ReadRawSettings(image());
    // The hand-written AWB = yes must have been turned off; otherwise two balances would be set at
    // once.
    EXPECT_FALSE(read.dwb);
    EXPECT_FALSE(read.awb);
    EXPECT_TRUE(read.cwb);
    EXPECT_DOUBLE_EQ(read.bright, 4);
    // Nothing is left beside the file.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        ++files;
    // The one file is the settings file itself, so no temporary file of the writer remains.
    EXPECT_EQ(files, 1u);
}

// The start values are put into the parameters before the settings are applied, which lets a case
// tell a flag that was set from one that was left alone.
struct ReadCase {
    const char* name;
    const char* content; // nullptr: no file
    bool startAuto;
    bool startCamera;
    bool expectAuto;
    bool expectCamera;
    double expectBright;
};

TEST_F(RawSettingsFileTest, ReadersApplyFlagsInOrder)
{
    // The flags act in the order dwb, awb, cwb, and a later "yes" replaces an earlier one. A
    // missing cwb counts as "yes", so the cases that expect another balance must say cwb=no. With
    // cwb=no alone nothing is set, and the automatic balance from the start survives. "Yes" and
    // "YES" do not count as "yes".
    const ReadCase cases[] = {
        {"missing file: camera balance, brightness 1", nullptr, true, false, false, true, 1},
        {"dwb only", "[RAW Option]\ndwb=yes\ncwb=no\nbright=2\n", true, true, false, false, 2},
        {"awb only", "[RAW Option]\nawb=yes\ncwb=no\n", false, true, true, false, 1},
        {"last set wins", "[RAW Option]\ndwb=yes\nawb=yes\ncwb=yes\n", true, false, false, true, 1},
        {"yes is case-sensitive", "[RAW Option]\nawb=Yes\ncwb=YES\n", true, false, true, false, 1},
        {"only cwb=no keeps earlier values", "[RAW Option]\ncwb=no\n", true, false, true, false, 1},
        {"comma decimal", "[RAW Option]\nbright=2,5\n", false, false, false, true, 2.5},
        {"other sections ignored", "[info]\nbright=9\n", false, false, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settings());
        if (c.content != nullptr)
            writeText(settings(), c.content);
        TIOParamsVals params;
        params.RAW_USEAUTOWB = c.startAuto;
        params.RAW_USECAMERAWB = c.startCamera;
        // A value no case expects, so a brightness that was not applied shows up. Without the key,
        // the result is 1 and not the previous value.
        params.RAW_BRIGHT = 7;
        ApplyRawSettings(ReadRawSettings(image()), params);
        EXPECT_EQ(params.RAW_USEAUTOWB, c.expectAuto);
        EXPECT_EQ(params.RAW_USECAMERAWB, c.expectCamera);
        EXPECT_DOUBLE_EQ(params.RAW_BRIGHT, c.expectBright);
    }
}

TEST_F(RawSettingsFileTest, BrightThatIsNoNumberIsAnError)
{
    // An empty value is an error, although a missing key means 1. One comma may serve as the
    // decimal point, as in "2,5" above, but "1,5,0" has two.
    for (const char* value : {"abc", "", "1.5x", "1,5,0"}) {
        writeText(settings(), std::string("[RAW Option]\nbright=") + value + "\n");
        EXPECT_THROW(ReadRawSettings(image()), PelmoraError) << value;
    }
}

// Reading takes any number; only EnforceRawBrightRange refuses it, so a caller that needs the
// limit has to call it after reading. Both ends belong to the range: 0.05 and 100 pass, 0.01 and
// 100.5 do not.
TEST_F(RawSettingsFileTest, BrightBeyondTheRangeTheRawReaderTakesIsRefusedForABatch)
{
    for (const char* value : {"1e308", "100.5", "0.01", "-2", "0"}) {
        writeText(settings(), std::string("[RAW Option]\nbright=") + value + "\n");
        const RawSettings read = ReadRawSettings(image());
        try {
            EnforceRawBrightRange(read, image());
            ADD_FAILURE() << value << " was taken";
        } catch (const PelmoraError& e) {
            EXPECT_EQ(std::string(e.what()),
                settings().string() + ": bright " + RawSettingsDecimal(read.bright)
                    + " is outside the brightness range 0.05 to 100");
        }
    }
    for (const char* value : {"0.05", "100", "1.5"}) {
        writeText(settings(), std::string("[RAW Option]\nbright=") + value + "\n");
        EXPECT_NO_THROW(EnforceRawBrightRange(ReadRawSettings(image()), image())) << value;
    }
}

TEST_F(RawSettingsFileTest, RefusedWriteRaisesAndKeepsTheOldFile)
{
    TIOParamsVals shown;
    WriteRawSettings(image(), shown, RawWhiteBalance::Camera, 1, "Pelmora");
    const std::string before = readText(settings());
    // A settings file without write permission is kept, even for the superuser.
    std::filesystem::permissions(settings(),
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read
            | std::filesystem::perms::others_read);
    try {
        WriteRawSettings(image(), shown, RawWhiteBalance::Automatic, 5, "Pelmora");
        ADD_FAILURE() << "the write should have been refused";
    } catch (const PelmoraError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Io);
        EXPECT_EQ(e.reason(), "Unable to write to " + settings().string());
    }
    // The read permissions were left in place so that the content can be compared after the
    // refusal.
    EXPECT_EQ(readText(settings()), before);
}

// The writer does not create the absent folder, and the failure arrives as a PelmoraError like the
// others.
TEST_F(RawSettingsFileTest, WriteIntoMissingFolderRaises)
{
    TIOParamsVals shown;
    EXPECT_THROW(
        WriteRawSettings(m_dir / "absent" / "x.cr2", shown, RawWhiteBalance::Camera, 1, "P"),
        PelmoraError);
}

} // namespace
} // namespace pelmora::test
