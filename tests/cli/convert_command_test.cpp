// `pelmora-cli convert` run as a script runs it: the options of big jobs, their usage errors,
// and the report file.
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace pelmora::test;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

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
        {"--name-template '{nmae}' x.jpg", "--name-template: unknown field {nmae}"},
        {"--name-template 'a/{name}' x.jpg", "--name-template: a name template makes file names"},
        {"--if-exists keep x.jpg", "--if-exists takes overwrite, skip, unique or newer"},
        {"--shard 4/3 x.jpg", "--shard takes K/N"},
        {"--shard 0/3 x.jpg", "--shard takes K/N"},
        {"--shard 1 x.jpg", "--shard takes K/N"},
        {"--files-from /nonexistent/list", "cannot read the list of files"},
        {"-r /nonexistent/folder", "not a folder"},
        {"-r", "-r needs a value"},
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
             "--keep-dates", "--report FILE.json", "--name-template TEXT", "{seq:4}",
             "--if-exists overwrite|skip|unique|newer", "-r FOLDER", "--files-from LIST",
             "--shard K/N"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(ConvertCommand, WebExportWithAReport)
{
    if (!haveProgram("python3") || !haveProgram("identify"))
        GTEST_SKIP() << "python3 and ImageMagick's identify are needed";
    TempDir dir;
    writeBytes(dir / "wide.jpg", makeJpeg(400, 200, 200, 100, 50));
    writeBytes(dir / "bad.jpg", {0xFF, 0xD8, 0xFF});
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
    writeBytes(dir / "a.jpg", makeJpeg(16, 16, 1, 2, 3));
    int status = 0;
    const std::string out = convert("--report " + shellQuote((dir / "no" / "r.json").string()) + " "
            + shellQuote((dir / "a.jpg").string()),
        status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("the report was not written"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "a_Pm.jpg"));
}

TEST(ConvertCommand, AWalkedFolderKeepsItsLayoutAndLeavesTheOutputFolderOut)
{
    TempDir dir;
    fs::create_directories(dir / "shoot" / "day1" / "card2");
    fs::create_directories(dir / "shoot" / ".hidden");
    writeBytes(dir / "shoot" / "top.jpg", makeJpeg(16, 16, 1, 2, 3));
    writeBytes(dir / "shoot" / "day1" / "card2" / "deep.jpg", makeJpeg(16, 16, 4, 5, 6));
    writeBytes(dir / "shoot" / ".hidden" / "no.jpg", makeJpeg(16, 16, 7, 8, 9));
    writeBytes(dir / "shoot" / "notes.txt", {'x'});
    fs::create_directory_symlink(dir / "shoot", dir / "shoot" / "loop");
    // The output folder inside the walked tree: a second run must not take its files as sources.
    const fs::path out = dir / "shoot" / "web";
    fs::create_directories(out);
    int status = 0;
    for (int run = 0; run < 2; ++run) {
        const std::string log = convert("-r " + shellQuote((dir / "shoot").string()) + " --output "
                + shellQuote(out.string()) + " --if-exists skip",
            status);
        EXPECT_EQ(status, 0) << log;
        EXPECT_NE(log.find(run == 0 ? "day1/card2/deep_Pm.jpg....Make"
                                    : "day1/card2/deep_Pm.jpg....Skipped: the output exists"),
            std::string::npos)
            << log;
    }
    std::vector<std::string> outputs;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file())
            outputs.push_back(fs::relative(entry.path(), out).string());
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string> {"day1/card2/deep_Pm.jpg", "top_Pm.jpg"}));
}

TEST(ConvertCommand, FileListsByLineOrNulFromAFileOrStandardInput)
{
    TempDir dir;
    writeBytes(dir / "a b.jpg", makeJpeg(16, 16, 1, 2, 3));
    writeBytes(dir / "c\nd.jpg", makeJpeg(16, 16, 4, 5, 6));
    const std::string a = (dir / "a b.jpg").string();
    const std::string cd = (dir / "c\nd.jpg").string();
    const std::string nul = a + '\0' + cd + '\0';
    writeBytes(dir / "nul.list", std::vector<uint8_t>(nul.begin(), nul.end()));
    const std::string lines = a + "\r\n\n" + a + "\n";
    writeBytes(dir / "lines.list", std::vector<uint8_t>(lines.begin(), lines.end()));
    int status = 0;
    std::string log = convert("--files-from " + shellQuote((dir / "nul.list").string()), status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_TRUE(fs::exists(dir / "c\nd_Pm.jpg"));
    fs::remove(dir / "a b_Pm.jpg");
    // The same file twice, from standard input: each has its own place in the list.
    log = runCommand("cat " + shellQuote((dir / "lines.list").string()) + " | " + kCli
            + " convert --name-template '{name}-{seq}' --files-from - 2>&1",
        &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_TRUE(fs::exists(dir / "a b-1.jpg")) << log;
    EXPECT_TRUE(fs::exists(dir / "a b-2.jpg")) << log;
}

TEST(ConvertCommand, AShardConvertsItsPositionsWithTheWholeListsNumbers)
{
    TempDir dir;
    std::string files;
    for (int i = 1; i <= 5; ++i) {
        const fs::path file = dir / ("f" + std::to_string(i) + ".jpg");
        writeBytes(file, makeJpeg(16, 16, uint8_t(i), 2, 3));
        files += " " + shellQuote(file.string());
    }
    fs::create_directories(dir / "out");
    int status = 0;
    const std::string log = convert("--shard 2/3 --name-template 'n{seq:2}' --output "
            + shellQuote((dir / "out").string()) + " --report "
            + shellQuote((dir / "r.json").string()) + files,
        status);
    EXPECT_EQ(status, 0) << log;
    std::vector<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(dir / "out"))
        outputs.push_back(entry.path().filename().string());
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string> {"n02.jpg", "n05.jpg"}));
    if (!haveProgram("python3"))
        return;
    EXPECT_EQ(runCommand("python3 -c "
                  + shellQuote("import json,sys; r=json.load(open(sys.argv[1])); "
                               "print(r['shard'], [f['index'] for f in r['files']])")
                  + " " + shellQuote((dir / "r.json").string())),
        "{'index': 2, 'count': 3} [2, 5]\n");
}

} // namespace
