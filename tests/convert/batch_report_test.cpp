// The run's account as JSON, read back by Python's json module as an independent parser.
#include "convert/batch_report.h"
#include "convert/batch_report_log.h"
#include "core/pelmora_error.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Runs a Python expression over the report in `file` (bound to `r`) and answers what it prints.
std::string python(const fs::path& file, const std::string& expression)
{
    int status = 0;
    const std::string out = test::runCommand("python3 -c "
            + test::shellQuote(
                "import json,sys; r=json.load(open(sys.argv[1], encoding='utf-8')); print("
                + expression + ")")
            + " " + test::shellQuote(file.string()) + " 2>&1",
        &status);
    // The command sends stderr into the same output, so a Python traceback appears in the failure
    // message.
    EXPECT_EQ(status, 0) << out;
    // Drops the newline that print adds. The check for empty output matters because size() - 1
    // would wrap around.
    return out.empty() ? out : out.substr(0, out.size() - 1);
}

TEST(BatchReportTest, FilesInListOrderWithTotals)
{
    if (!test::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    test::TempDir dir;
    BatchReport report;
    // Added as 2, 1, 3 to show that the document is ordered by index and not by arrival.
    report.add(
        {2, "/p/b \"quoted\".cr2", "/p/b_Pm.jpg", BatchFileStatus::Converted, "", 2000, 1.25});
    report.add({1, "/p/사진.jpg", "/p/사진_Pm.jpg", BatchFileStatus::Skipped, "the output exists",
        0, 0.001});
    // These two bytes are not valid UTF-8. Each is expected back as the code point of the same
    // value, U+00B0 and U+00A1, so the document stays readable for a strict parser.
    report.add({3, std::string("/p/\xB0\xA1.tif"), "", BatchFileStatus::Failed,
        "not a TIFF file\nline two", 0, 0.5});
    const fs::path file = dir / "report.json";
    report.writeTo(file.string());

    // One interpreter run, one line per check.
    const std::string checks = python(file,
        "'\\n'.join(map(str, ["
        "[f['index'] for f in r['files']], "
        "[f['status'] for f in r['files']], "
        "r['files'][0]['source'] == '/p/사진.jpg', "
        "r['files'][1]['source'] == '/p/b \"quoted\".cr2', "
        "r['files'][2]['reason'] == 'not a TIFF file\\nline two', "
        "r['files'][2]['source'] == '/p/\\u00b0\\u00a1.tif', "
        "r['totals'], 'shard' in r]))");
    // The seconds add up over all three files, skipped and failed included: 1.25 + 0.001 + 0.5 =
    // 1.751. Without setShard there is no shard key.
    EXPECT_EQ(checks,
        "[1, 2, 3]\n"
        "['skipped', 'converted', 'failed']\n"
        "True\nTrue\nTrue\nTrue\n"
        "{'files': 3, 'converted': 1, 'skipped': 1, 'failed': 1, 'bytes': 2000, 'seconds': "
        "1.751}\n"
        "False");

    report.setShard(2, 3);
    // Writing to the same path again replaces the first document.
    report.writeTo(file.string());
    EXPECT_EQ(python(file, "r['shard']"), "{'index': 2, 'count': 3}");
}

TEST(BatchReportTest, AnEmptyRunIsStillADocument)
{
    if (!test::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    test::TempDir dir;
    const fs::path file = dir / "empty.json";
    BatchReport().writeTo(file.string());
    EXPECT_EQ(python(file, "r"),
        "{'files': [], 'totals': {'files': 0, 'converted': 0, 'skipped': 0, 'failed': 0, "
        "'bytes': 0, 'seconds': 0.0}}");
}

TEST(BatchReportTest, AnUnwritablePlaceThrowsAndLeavesNothing)
{
    test::TempDir dir;
    // The parent folder does not exist and must not be created; the check after it also rules out
    // a leftover temporary file.
    EXPECT_THROW(BatchReport().writeTo((dir / "missing" / "r.json").string()), PelmoraError);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Each line of the log read by Python's json module on its own.
TEST(BatchReportLogTest, EachFinishedFileIsALineOfItsOwnAtOnce)
{
    test::TempDir dir;
    const fs::path path = dir / "r.jsonl";
    // Shard 2 of 3 with 2 files: these values come back as the first line of the log, ahead of any
    // file.
    BatchReportLog log(path.string(), 2, 3, 2);
    log.add(
        {2, "/in/a \"quoted\"\nname.jpg", "/out/a.jpg", BatchFileStatus::Converted, "", 10, 0.5});
    // Read while the log is still open: nothing waits for the end of the run.
    int status = 0;
    // Splitting at newlines and dropping the last piece counts only lines that are closed by a
    // newline. The newline inside the source name must be escaped in the log, or it would break
    // its record in two.
    const std::string lines = test::runCommand("python3 -c "
            + test::shellQuote(
                "import json,sys\nfor l in open(sys.argv[1]).read().split('\\n')[:-1]:"
                " d=json.loads(l); print(d.get('shard'), d.get('files'),"
                " d.get('source'), d.get('status'))")
            + " " + test::shellQuote(path.string()),
        &status);
    EXPECT_EQ(status, 0) << lines;
    EXPECT_EQ(lines,
        "{'index': 2, 'count': 3} 2 None None\n"
        "None None /in/a \"quoted\"\nname.jpg converted\n");
    log.add({5, "/in/b.jpg", "", BatchFileStatus::Failed, "not readable", 0, 0.1});
    EXPECT_TRUE(log.failure().empty());
    // The file goes away while the log object still exists, which the empty folder confirms.
    log.remove();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(BatchReportLogTest, ItsPathIsTheReportsWithJsonl)
{
    // Only a .json at the very end is exchanged; any other name gets .jsonl appended, as
    // a.json.txt shows.
    const std::pair<const char*, const char*> cases[] = {{"/r/shard-1.json", "/r/shard-1.jsonl"},
        {"report", "report.jsonl"}, {"a.json.txt", "a.json.txt.jsonl"}, {".json", ".jsonl"}};
    for (const auto& [report, log] : cases)
        EXPECT_EQ(BatchReportLog::pathFor(report), log) << report;
}

TEST(BatchReportLogTest, AnUnwritablePlaceThrowsNamingTheFile)
{
    test::TempDir dir;
    const std::string path = (dir / "missing" / "r.jsonl").string();
    // A try block is used because the path inside the error is checked, not just its type.
    // Reaching ADD_FAILURE means the constructor accepted a path in a missing folder.
    try {
        BatchReportLog log(path, 0, 0, 1);
        ADD_FAILURE() << "no error";
    } catch (const PelmoraError& e) {
        EXPECT_EQ(e.path(), path);
    }
}

} // namespace
} // namespace pelmora
