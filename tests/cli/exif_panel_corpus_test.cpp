// The EXIF panel's rows of real camera files, judged by exiftool's print conversion of the same
// tags: `pelmora-cli info` must show what exiftool shows (in the panel's own words where the
// panel names a value), and nothing where exiftool finds no tag.
#include "tests/support/cr3_builder.h"
#include "tests/support/exiftool_reader.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

using namespace pelmora::test;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

using Values = std::map<std::string, std::string>;

std::string named(const std::string& number, const std::map<std::string, std::string>& names)
{
    const auto found = names.find(number);
    return found == names.end() ? number : found->second;
}

std::string withUnit(const std::string& text, const std::string& unit)
{
    return text.empty() ? text : text + unit;
}

// One panel row: its caption, the exiftool tag behind it, and the text the panel shows for
// exiftool's printed value (`printed`) and number (`number`) of that tag.
struct RowRule {
    const char* caption;
    const char* tag;
    std::function<std::string(const std::string& printed, const std::string& number)> expected;
};

const RowRule kRules[] = {
    {"Lens", "EXIF:LensModel", [](const auto& printed, const auto&) { return printed; }},
    {"Shutter Speed", "EXIF:ExposureTime",
        [](const auto& printed, const auto&) { return withUnit(printed, " s"); }},
    {"F-Number", "EXIF:FNumber",
        [](const auto& printed, const auto&) { return printed.empty() ? "" : "F" + printed; }},
    {"White Balance", "EXIF:WhiteBalance",
        [](const auto&, const auto& number) {
            return number.empty() ? ""
                : number == "0"   ? "Auto white balance"
                                  : "Manual white balan";
        }},
    {"Focal Length", "EXIF:FocalLength", [](const auto& printed, const auto&) { return printed; }},
    {"Exposure Bias Value", "EXIF:ExposureCompensation",
        [](const auto& printed, const auto&) { return withUnit(printed, " eV"); }},
    {"Metering Mode", "EXIF:MeteringMode",
        [](const auto&, const auto& number) {
            return number.empty()
                ? ""
                : named(number,
                    {{"0", "means unknown"}, {"1", "average"}, {"2", "center weighted average"},
                        {"3", "spot"}, {"4", "multi-spot"}, {"5", "multi-segment"},
                        {"6", "partial"}, {"255", "other"}});
        }},
    // The panel shows the last of the values (the second when a file gives two).
    {"ISO", "EXIF:ISO",
        [](const auto&, const auto& number) { return number.substr(number.rfind(' ') + 1); }},
    {"Exposure Mode", "EXIF:ExposureMode",
        [](const auto&, const auto& number) {
            return named(
                number, {{"0", "Auto exposure"}, {"1", "Manual exposure"}, {"2", "Auto bracket"}});
        }},
    {"Artist", "EXIF:Artist", [](const auto& printed, const auto&) { return printed; }},
    {"Description", "EXIF:ImageDescription",
        [](const auto& printed, const auto&) { return printed; }},
};

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The rows `pelmora-cli info` prints: two spaces, the caption padded to 22 columns, the value.
Values panelRows(const fs::path& file)
{
    Values rows;
    std::istringstream lines(
        runCommand(kCli + " info " + shellQuote(file.string()) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        for (const RowRule& rule : kRules) {
            const std::string caption = rule.caption;
            if (line.rfind("  " + caption + " ", 0) != 0)
                continue;
            const size_t column = 2 + std::max<size_t>(22, caption.size() + 1);
            rows[caption] = line.size() > column ? trimmed(line.substr(column)) : "";
        }
    }
    return rows;
}

// Compares every row of `file`'s panel with exiftool's reading; answers how many were compared.
int expectRowsLikeExiftool(const fs::path& file)
{
    std::vector<std::string> tags;
    for (const RowRule& rule : kRules)
        tags.push_back(rule.tag);
    SCOPED_TRACE(file.filename().string());
    const Values rows = panelRows(file);
    EXPECT_EQ(rows.size(), std::size(kRules)) << "info printed no panel";
    if (rows.size() != std::size(kRules))
        return 0;
    const Values printed = exiftoolValues(file, tags);
    const Values numbers = exiftoolValues(file, tags, "-n");
    int compared = 0;
    for (const RowRule& rule : kRules) {
        const std::string name = std::string(rule.tag).substr(5);
        const auto value = [&](const Values& v) {
            const auto found = v.find(name);
            return found == v.end() ? std::string() : trimmed(found->second);
        };
        EXPECT_EQ(rows.at(rule.caption), rule.expected(value(printed), value(numbers)))
            << rule.caption;
        ++compared;
    }
    return compared;
}

TEST(ExifPanelCorpus, RowsEqualExiftoolsPrintedValues)
{
    const auto shared = sharedDir();
    if (!shared || !fs::is_directory(*shared / "corpus/exif/files"))
        GTEST_SKIP() << "shared EXIF corpus not available";
    if (!haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool is the judge here";
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(*shared / "corpus/exif/files")) {
        const fs::path file = entry.path();
        const std::string extension = file.extension().string();
        // The panel reads the EXIF of JPEG and TIFF files, and of CR3 files, whose EXIF lies in
        // boxes of their own (other camera RAW files through the plug-in have their own paths).
        if (extension != ".jpg" && extension != ".tif" && extension != ".cr3")
            continue;
        compared += expectRowsLikeExiftool(file);
    }
    EXPECT_GT(compared, 0);
}

// A CR3 file made by code, in both byte orders: exposure, aperture, ISO, focal length, lens
// from its boxes.
TEST(ExifPanelCorpus, MadeCr3FileRowsEqualExiftoolsPrintedValues)
{
    if (!haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool is the judge here";
    TempDir dir;
    for (bool bigEndian : {false, true}) {
        const fs::path file = dir.path() / (bigEndian ? "big.cr3" : "little.cr3");
        const std::vector<uint8_t> bytes = Cr3Fixture {bigEndian}.file();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_EQ(expectRowsLikeExiftool(file), int(std::size(kRules)));
        const Values rows = panelRows(file);
        EXPECT_EQ(rows.at("Shutter Speed"), "1/80 s");
        EXPECT_EQ(rows.at("F-Number"), "F5.6");
        EXPECT_EQ(rows.at("ISO"), "400");
        EXPECT_EQ(rows.at("Focal Length"), "15.0 mm");
    }
}

} // namespace
