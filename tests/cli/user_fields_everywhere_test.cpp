// The user's Author, Subject, Comment and Copyright replace the source's in every block a reader
// may look in (EXIF, IPTC, XMP, and the Windows fields), judged by exiftool.
#include "tests/support/exiftool_reader.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

struct Expected {
    const char* tag;
    const char* value;
    bool iptc; // only in outputs that carry IPTC
};

// Of the 13 rows, the three IPTC ones are skipped for webp, so a webp output is checked against 10
// and a jpg or tif against all 13.
const Expected kExpected[] = {
    {"EXIF:Artist", "Kim Sajin", false},
    {"XMP-dc:Creator", "Kim Sajin", false},
    {"EXIF:XPAuthor", "Kim Sajin", false},
    {"IPTC:By-line", "Kim Sajin", true},
    {"EXIF:ImageDescription", "Harbour at dawn", false},
    {"XMP-dc:Description", "Harbour at dawn", false},
    {"IPTC:Caption-Abstract", "Harbour at dawn", true},
    {"EXIF:UserComment", "Morning light", false},
    {"XMP-exif:UserComment", "Morning light", false},
    {"EXIF:XPComment", "Morning light", false},
    {"EXIF:Copyright", "(c) Kim", false},
    {"XMP-dc:Rights", "(c) Kim", false},
    {"IPTC:CopyrightNotice", "(c) Kim", true},
};

class UserFieldsEverywhere : public ::testing::TestWithParam<const char*> { };

TEST_P(UserFieldsEverywhere, ReplaceTheSourcesValues)
{
    if (!haveProgram("exiftool") || !haveProgram("convert"))
        GTEST_SKIP() << "exiftool and ImageMagick are needed";
    TempDir dir;
    const fs::path source = dir / "old.jpg";
    int status = 0;
    runCommand("convert -size 32x24 xc:gray " + shellQuote(source.string()), &status);
    ASSERT_EQ(status, 0);
    const std::string old = "Old Person";
    runCommand("exiftool -q -overwrite_original -EXIF:Artist='" + old
            + "' -EXIF:ImageDescription='Old caption' -EXIF:UserComment='old comment'"
              " -EXIF:Copyright='(c) Old' -IPTC:By-line='"
            + old + "' -IPTC:Caption-Abstract='Old caption' -XMP-dc:Creator='" + old
            + "' -XMP-dc:Description='Old caption' " + shellQuote(source.string()) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    const std::string format = GetParam();
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const std::string log
        = runCommand(kCli + " convert --format " + format + " --output " + shellQuote(out.string())
                + " --author 'Kim Sajin' --subject 'Harbour at dawn' --comment 'Morning light'"
                  " --copyright '(c) Kim' "
                + shellQuote(source.string()) + " 2>&1",
            &status);
    ASSERT_EQ(status, 0) << log;
    const fs::path output = out / ("old_Pm." + format);
    const bool carriesIptc = format == "jpg" || format == "tif";
    for (const Expected& e : kExpected) {
        if (e.iptc && !carriesIptc)
            continue;
        // Each tag is asked for on its own because the result is keyed by the bare name:
        // EXIF:UserComment and XMP-exif:UserComment both come back as "UserComment", and in one
        // call they could not be told apart.
        const auto values = exiftoolValues(output, {e.tag});
        const std::string name = std::string(e.tag).substr(std::string(e.tag).find(':') + 1);
        const auto found = values.find(name);
        ASSERT_NE(found, values.end()) << e.tag << " is missing";
        EXPECT_EQ(found->second, e.value) << e.tag;
    }
    // Nothing of the old person is left anywhere.
    const std::string all = runCommand("exiftool -a -G1 " + shellQuote(output.string()));
    // The table above covers only the tags it lists. This searches the full report, duplicates
    // included through -a, so an old value left in some other tag fails too. The search is
    // case-sensitive, so the file name old_Pm does not match.
    EXPECT_EQ(all.find(old), std::string::npos) << all;
    EXPECT_EQ(all.find("Old caption"), std::string::npos) << all;
}

// The lambda's result becomes part of the test name, where gtest takes only letters, digits and
// underscores; a format with another character would need mapping here.
INSTANTIATE_TEST_SUITE_P(Formats, UserFieldsEverywhere, ::testing::Values("jpg", "tif", "webp"),
    [](const auto& test) { return std::string(test.param); });

} // namespace
