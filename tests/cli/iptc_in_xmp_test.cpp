// WebP and AVIF hold no IPTC: the values a source keeps only as IPTC must reach the output's XMP
// by the Metadata Working Group's mapping, judged by exiftool; values the XMP already had stay.
#include "tests/support/exiftool_reader.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

struct Mapped {
    const char* iptc; // as exiftool writes it
    const char* value;
    const char* xmp;   // where exiftool must find it in the output
    const char* shown; // how exiftool prints it there
};

const Mapped kMapped[] = {
    {"IPTC:Caption-Abstract", "Boats at dawn", "XMP-dc:Description", "Boats at dawn"},
    {"IPTC:Keywords", "sea", "XMP-dc:Subject", "sea, harbour"},
    {"IPTC:CopyrightNotice", "(c) Kim", "XMP-dc:Rights", "(c) Kim"},
    {"IPTC:By-line", "Kim Sajin", "XMP-dc:Creator", "Kim Sajin"},
    {"IPTC:Headline", "Harbour", "XMP-photoshop:Headline", "Harbour"},
    {"IPTC:City", "Montréal", "XMP-photoshop:City", "Montréal"},
    {"IPTC:Credit", "Agency", "XMP-photoshop:Credit", "Agency"},
    {"IPTC:Source", "Archive", "XMP-photoshop:Source", "Archive"},
    {"IPTC:Sub-location", "Pier 3", "XMP-iptcCore:Location", "Pier 3"},
    {"IPTC:Province-State", "Québec", "XMP-photoshop:State", "Québec"},
    {"IPTC:Country-PrimaryLocationName", "Canada", "XMP-photoshop:Country", "Canada"},
    {"IPTC:By-lineTitle", "Staff", "XMP-photoshop:AuthorsPosition", "Staff"},
    {"IPTC:DateCreated", "2024:05:06", "XMP-photoshop:DateCreated", "2024:05:06 07:08:09+09:00"},
    // A value the XMP already had (the source's own dc:title) is not replaced.
    {"IPTC:ObjectName", "IPTC title", "XMP-dc:Title", "XMP title"},
};

class IptcInXmp : public ::testing::TestWithParam<const char*> { };

TEST_P(IptcInXmp, IptcOnlyValuesReachTheXmp)
{
    if (!haveProgram("exiftool") || !haveProgram("convert"))
        GTEST_SKIP() << "exiftool and ImageMagick are needed";
    TempDir dir;
    const fs::path source = dir / "iptc.jpg";
    int status = 0;
    runCommand("convert -size 32x24 xc:gray " + shellQuote(source.string()), &status);
    ASSERT_EQ(status, 0);
    // Latin-1 texts, as IIM was written before its UTF-8 marker; a title the XMP already has.
    std::string command = "exiftool -q -overwrite_original -charset iptc=Latin -codedcharacterset=";
    for (const Mapped& m : kMapped)
        command += " '-" + std::string(m.iptc) + "=" + m.value + "'";
    command += " '-IPTC:Keywords+=harbour' '-IPTC:TimeCreated=07:08:09+09:00'"
               " '-XMP-dc:Title=XMP title' "
        + shellQuote(source.string()) + " 2>&1";
    const std::string log = runCommand(command, &status);
    ASSERT_EQ(status, 0) << log;
    const std::string format = GetParam();
    const fs::path out = dir / "out";
    fs::create_directory(out);
    runCommand(kCli + " convert --format " + format + " --output " + shellQuote(out.string()) + " "
            + shellQuote(source.string()) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    const fs::path output = out / ("iptc_Pm." + format);
    for (const Mapped& m : kMapped) {
        const std::string name = std::string(m.xmp).substr(std::string(m.xmp).find(':') + 1);
        const auto values = exiftoolValues(output, {m.xmp});
        EXPECT_EQ(values.count(name) ? values.at(name) : "(none)", m.shown) << m.xmp;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, IptcInXmp, ::testing::Values("webp", "avif"),
    [](const auto& test) { return std::string(test.param); });

} // namespace
