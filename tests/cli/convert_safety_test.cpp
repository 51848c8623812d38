// `pelmora-cli convert` run as a script runs it: exit status, messages on stderr, signals, two
// processes at once.
#include "tests/support/colour_fixtures.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace pelmora::test;
namespace fs = std::filesystem;

namespace {

// The C locale: the job's closing lines in the program's own Korean.
const std::string kCli = "LANGUAGE= LC_ALL=C " + std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with `arguments` (already quoted); standard error goes to a file of its own.
CliRun convert(const TempDir& dir, const std::string& arguments)
{
    CliRun run;
    const fs::path err = dir / "stderr.txt";
    run.out = runCommand(
        kCli + " convert " + arguments + " 2>" + shellQuote(err.string()), &run.status);
    run.err = readFile(err);
    return run;
}

std::string q(const fs::path& path)
{
    return shellQuote(path.string());
}

int countHidden(const fs::path& folder)
{
    int hidden = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        hidden += entry.path().filename().string().starts_with(".");
    return hidden;
}

TEST(ConvertCommand, ExitStatusSaysWhetherEveryFileConverted)
{
    TempDir dir;
    writeFile(dir / "a.jpg", makeJpeg(16, 12, 200, 10, 10));
    writeFile(dir / "b.jpg", makeJpeg(16, 12, 10, 200, 10));
    writeFile(dir / "broken.jpg", {0xFF, 0xD8, 0xFF});
    CliRun all = convert(dir, q(dir / "a.jpg") + " " + q(dir / "b.jpg"));
    EXPECT_EQ(all.status, 0) << all.out << all.err;
    EXPECT_NE(all.out.find("모든 파일 변환이 완료되었습니다."), std::string::npos) << all.out;
    CliRun some = convert(dir, q(dir / "a.jpg") + " " + q(dir / "broken.jpg"));
    EXPECT_EQ(some.status, 1) << some.out << some.err;
    EXPECT_NE(some.out.find("broken.jpg....Error: "), std::string::npos) << some.out;
    EXPECT_NE(some.out.find("전체 2개 중 1개 변환, 1개 실패, 0개 건너뜀"), std::string::npos)
        << some.out;
    EXPECT_EQ(some.out.find("모든 파일 변환이 완료되었습니다."), std::string::npos) << some.out;
}

// Mistakes in how the program was called write nothing and exit 2 with the reason.
TEST(ConvertCommand, UsageErrorsExitWithTwoAndWriteNothing)
{
    TempDir dir;
    writeFile(dir / "a.jpg", makeJpeg(16, 12, 200, 10, 10));
    std::ofstream(dir / "garbage.ini") << "this is not\na settings file\n";
    std::ofstream(dir / "nofolder.ini") << "[FolderSet]\nUserFolder=type03\nUFolder=\n";
    const std::pair<std::string, std::string> cases[] = {
        {"--output ''", "no output folder is set"},
        {"--settings " + q(dir / "missing.ini"), "missing.ini: No such file or directory"},
        {"--settings " + q(dir / "garbage.ini"), "garbage.ini: is not a settings file"},
        {"--settings " + q(dir / "nofolder.ini"), "no output folder is set"},
        {"--memory-limit 4X", "--memory-limit needs a size"},
        {"--memory-limit 0", "--memory-limit needs a size"},
        {"--quality 5", "--quality needs a whole number from 10 to 100"},
    };
    for (const auto& [options, reason] : cases) {
        CliRun run = convert(dir, options + " " + q(dir / "a.jpg"));
        EXPECT_EQ(run.status, 2) << options << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << options << "\n" << run.err;
        EXPECT_TRUE(run.out.empty()) << options << "\n" << run.out;
    }
    EXPECT_FALSE(fs::exists(dir / "a_Pm.jpg"));
}

TEST(ConvertCommand, SettingsOutOfRangeAreReportedWithTheValueUsed)
{
    TempDir dir;
    writeFile(dir / "a.jpg", makeJpeg(16, 12, 200, 10, 10));
    std::ofstream(dir / "p.ini") << "[JPGSet]\nQuality=-5\n[EXIFInfo]\nEXIF_01=(c) Kim\n";
    CliRun run = convert(dir, "--settings " + q(dir / "p.ini") + " " + q(dir / "a.jpg"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(
        run.err.find("p.ini: JPGSet/Quality=-5 is outside 10..100; 10 is used"), std::string::npos)
        << run.err;
    if (haveProgram("exiftool")) {
        const std::string tags = runCommand("exiftool -s -s -s -Copyright " + q(dir / "a_Pm.jpg"));
        EXPECT_EQ(tags, "(c) Kim\n");
    }
}

// The report never takes a source's place, nor a picture's: such a path is a usage error before
// any file, which leaves every file as it was. A path where an output would go is the report's;
// that output takes a number. A report of an earlier run is replaced.
TEST(ConvertCommand, TheReportNeverReplacesASourceOrAPicture)
{
    const struct {
        const char* report; // relative to the folder
        const char* reason; // on stderr for a refusal, or "" when the run goes ahead
    } cases[] = {
        {"a.jpg", "a.jpg is a source file of this run"},
        {"sub/../a.jpg", "a.jpg is a source file of this run"},
        {"link.jpg", "link.jpg is a source file of this run"},
        {"photo.jpg", "photo.jpg exists and is not a report of this program"},
        {"sub", "sub exists and is not a report file"},
        {"a_Pm.jpg", ""},
        {"report.json", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        TempDir dir;
        fs::create_directories(dir / "sub");
        writeFile(dir / "a.jpg", makeJpeg(16, 12, 200, 10, 10));
        writeFile(dir / "photo.jpg", makeJpeg(8, 8, 10, 200, 10));
        fs::create_hard_link(dir / "a.jpg", dir / "link.jpg");
        const std::string sourceBytes = readFile(dir / "a.jpg");
        const std::string photoBytes = readFile(dir / "photo.jpg");
        const std::string args = "--report " + q(dir / c.report) + " " + q(dir / "a.jpg");
        if (std::string(c.report) == "report.json") {
            ASSERT_EQ(convert(dir, args).status, 0); // an earlier run's report
        }
        CliRun run = convert(dir, args);
        EXPECT_EQ(readFile(dir / "a.jpg"), sourceBytes);
        EXPECT_EQ(readFile(dir / "photo.jpg"), photoBytes);
        if (*c.reason != '\0') {
            EXPECT_EQ(run.status, 2) << run.out << run.err;
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(dir / "a_Pm.jpg"));
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(readFile(dir / c.report).starts_with("{\n  \"files\": ["));
        const fs::path output
            = dir / (std::string(c.report) == "a_Pm.jpg" ? "a_Pm-2.jpg" : "a_Pm.jpg");
        EXPECT_EQ(decodeJpeg(output).width, 16);
    }
}

// A hand-edited settings file's IfExists is matched without regard to case; a value that is
// no rule is reported, never taken silently.
TEST(ConvertCommand, SettingsIfExistsIgnoresCaseAndReportsUnknownValues)
{
    const struct {
        const char* value;
        bool skipped;
        const char* report; // on stderr, or ""
    } cases[] = {
        {"Skip", true, ""},
        {"SKIP", true, ""},
        {"skip", true, ""},
        {"keep", false, "IfExists: 'keep' is not one of overwrite, skip, unique, newer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        writeFile(dir / "a.jpg", makeJpeg(16, 12, 200, 10, 10));
        writeFile(dir / "a_Pm.jpg", {'k', 'e', 'e', 'p'});
        std::ofstream(dir / "p.ini") << "[FolderSet]\nIfExists=" << c.value << "\n";
        CliRun run = convert(dir, "--settings " + q(dir / "p.ini") + " " + q(dir / "a.jpg"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(
            run.out.find("a_Pm.jpg....Skipped: the output exists") != std::string::npos, c.skipped)
            << run.out;
        EXPECT_EQ(readFile(dir / "a_Pm.jpg"), "keep");
        if (*c.report != '\0') {
            EXPECT_NE(run.err.find(c.report), std::string::npos) << run.err;
        } else {
            EXPECT_TRUE(run.err.empty()) << run.err;
        }
    }
}

// The window's saved output choices hold for a script that starts from the same settings file:
// names, resize, kept dates and what to do with an output already there.
TEST(ConvertCommand, SettingsCarryTheWindowsOutputChoices)
{
    TempDir dir;
    writeFile(dir / "a.jpg", makeJpeg(16, 12, 200, 10, 10));
    const auto sourceTime = fs::last_write_time(dir / "a.jpg") - std::chrono::hours(48);
    fs::last_write_time(dir / "a.jpg", sourceTime);
    std::ofstream(dir / "p.ini") << "[FolderSet]\nNameTemplate={name}_web\nKeepDates=yes\n"
                                    "IfExists=skip\n[Resize]\nRule=long:8\n";
    const std::string args = "--settings " + q(dir / "p.ini") + " " + q(dir / "a.jpg");
    CliRun first = convert(dir, args);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const DecodedImage out = decodeJpeg(dir / "a_web.jpg");
    EXPECT_EQ(out.width, 8);
    EXPECT_EQ(out.height, 6);
    EXPECT_EQ(fs::last_write_time(dir / "a_web.jpg"), sourceTime);

    writeFile(dir / "a_web.jpg", {'k', 'e', 'e', 'p'});
    CliRun second = convert(dir, args);
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(readFile(dir / "a_web.jpg"), "keep");

    std::ofstream(dir / "bad.ini") << "[FolderSet]\nNameTemplate={nosuchfield}\n";
    CliRun bad = convert(dir, "--settings " + q(dir / "bad.ini") + " " + q(dir / "a.jpg"));
    EXPECT_EQ(bad.status, 2) << bad.out << bad.err;
    EXPECT_NE(bad.err.find("NameTemplate: unknown field {nosuchfield}"), std::string::npos)
        << bad.err;
}

TEST(ConvertCommand, SpecialFilesFailAtOnceInsteadOfHanging)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "x.jpg").c_str(), 0644), 0);
    fs::create_directories(dir / "folder.jpg");
    writeFile(dir / "empty.jpg", {});
    CliRun run = convert(dir,
        q(dir / "x.jpg") + " " + q(dir / "folder.jpg") + " " + q(dir / "empty.jpg") + " /dev/zero");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    for (const char* line : {"x.jpg....Error: is a FIFO (named pipe), not a regular file",
             "folder.jpg....Error: Is a directory", "empty.jpg....Error: the file is empty",
             "zero....Error: "})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

// SIGINT, SIGTERM and SIGHUP stop the run cleanly: what is in the log as made is there and whole,
// the rest is not, no temporary stays, and the status says which signal it was.
TEST(ConvertCommand, SignalsStopTheRunCleanly)
{
    const std::pair<const char*, int> signals[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
    for (const auto& [signal, expected] : signals) {
        SCOPED_TRACE(signal);
        TempDir dir;
        std::string files;
        const auto picture = buildRgbTiff(renderScene(standardScene(), 900, 600), 900, 600);
        for (int i = 0; i < 40; ++i) {
            writeFile(dir / ("s" + std::to_string(i) + ".tif"), picture);
            files += " " + q(dir / ("s" + std::to_string(i) + ".tif"));
        }
        const fs::path log = dir / "log.txt";
        // Wait for the first file to be made, then signal the program while it works on others.
        const std::string script = kCli + " convert --jobs 2 --format tif" + files + " >" + q(log)
            + " 2>/dev/null & pid=$!; n=0; until grep -q Make " + q(log)
            + " || [ $n -ge 600 ]; do sleep 0.05; n=$((n+1)); done; kill -" + signal
            + " $pid; wait $pid; echo $?";
        const std::string status = runCommand("sh -c " + shellQuote(script));
        EXPECT_EQ(status, std::to_string(expected) + "\n");
        const std::string text = readFile(log);
        EXPECT_NE(text.find("사용자가 변환을 중지했습니다."), std::string::npos) << text;
        int made = 0;
        for (size_t at = text.find("....Make"); at != std::string::npos;
             at = text.find("....Make", at + 1))
            ++made;
        int outputs = 0;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            outputs += entry.path().filename().string().find("_Pm.tif") != std::string::npos;
        EXPECT_GE(made, 1);
        EXPECT_LT(made, 40) << "the run was not stopped";
        EXPECT_EQ(outputs, made);
        EXPECT_EQ(countHidden(dir.path()), 0);
    }
}

// Two runs of the same files into the same folder: each has temporaries of its own, and the
// last rename wins without either run failing.
TEST(ConvertCommand, TwoProcessesConvertingTheSameFilesBothSucceed)
{
    TempDir dir;
    std::string files;
    for (int i = 0; i < 6; ++i) {
        writeFile(dir / ("p" + std::to_string(i) + ".jpg"), makeJpeg(64, 48, 20 * i, 100, 50));
        files += " " + q(dir / ("p" + std::to_string(i) + ".jpg"));
    }
    for (int trial = 0; trial < 3; ++trial) {
        const std::string command = kCli + " convert --jobs 2" + files + " >/dev/null 2>&1";
        const std::string script = command + " & a=$!; " + command + " & b=$!; wait $a; ra=$?; "
            + "wait $b; rb=$?; echo $ra $rb";
        EXPECT_EQ(runCommand("sh -c " + shellQuote(script)), "0 0\n") << "trial " << trial;
        EXPECT_EQ(countHidden(dir.path()), 0);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(runCommand("djpeg " + q(dir / ("p" + std::to_string(i) + "_Pm.jpg"))
                          + " >/dev/null 2>&1; echo $?"),
                "0\n");
    }
}

} // namespace
