// `pelmora-cli convert` run as a script runs it: the options of big jobs, their usage errors,
// and the report file.
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace pelmora::test;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string convert(const std::string& arguments, int& status)
{
    return runCommand(kCli + " convert " + arguments + " 2>&1", &status);
}

TEST(ConvertCommand, BadValuesOfTheNewOptionsAreUsageErrors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"--format gif x.jpg", "--format takes jpg, tif, webp or avif"},
        {"--resize long:0 x.jpg", "--resize takes long:PIXELS"},
        {"--resize 2048 x.jpg", "--resize takes long:PIXELS"},
        {"--report", "--report needs a value"},
    };
    for (const auto& [arguments, message] : cases) {
        int status = 0;
        const std::string out = convert(arguments, status);
        EXPECT_EQ(status, 2) << arguments;
        EXPECT_NE(out.find(message), std::string::npos) << arguments << "\n" << out;
    }
}

TEST(ConvertCommand, HelpDocumentsEveryOption)
{
    int status = 0;
    const std::string help = convert("--help", status);
    EXPECT_EQ(status, 0);
    for (const char* option : {"--format jpg|tif|webp|avif", "--resize RULE", "--enlarge",
             "--keep-dates", "--report FILE.json"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(ConvertCommand, WebExportWithAReport)
{
    if (!haveProgram("python3") || !haveProgram("identify"))
        GTEST_SKIP() << "python3 and ImageMagick's identify are needed";
    TempDir dir;
    writeFile(dir / "wide.jpg", makeJpeg(400, 200, 200, 100, 50));
    writeFile(dir / "bad.jpg", {0xFF, 0xD8, 0xFF});
    const fs::path report = dir / "report.json";
    int status = 0;
    const std::string out = convert("--format webp --quality 80 --resize long:100 --report "
            + shellQuote(report.string()) + " " + shellQuote((dir / "wide.jpg").string()) + " "
            + shellQuote((dir / "bad.jpg").string()),
        status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(runCommand("identify -format %wx%h " + shellQuote((dir / "wide_Pm.webp").string())),
        "100x50");
    const std::string summary = runCommand("python3 -c "
        + shellQuote("import json,sys; r=json.load(open(sys.argv[1])); "
                     "print([(f['status'], f['output'].endswith('wide_Pm.webp'), f['bytes'] > 0) "
                     "for f in r['files']], r['totals']['converted'], r['totals']['failed'])")
        + " " + shellQuote(report.string()));
    EXPECT_EQ(summary, "[('converted', True, True), ('failed', False, False)] 1 1\n");
}

TEST(ConvertCommand, AReportThatCannotBeWrittenFailsTheCommand)
{
    TempDir dir;
    writeFile(dir / "a.jpg", makeJpeg(16, 16, 1, 2, 3));
    int status = 0;
    const std::string out = convert("--report " + shellQuote((dir / "no" / "r.json").string()) + " "
            + shellQuote((dir / "a.jpg").string()),
        status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("the report was not written"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "a_Pm.jpg"));
}

} // namespace
