// Output names from templates in real runs, what each if-exists rule does to an output already
// there, and shards of one list that together make what one run makes.
#include "convert/batch_file_conversion.h"
#include "convert/batch_job.h"
#include "convert/batch_plan.h"
#include "tests/convert/batch_test_support.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::RecordingListener;

// Binary mode keeps every byte as stored, so comparing two results is an exact content check. A
// file that cannot be opened gives an empty string, the same answer as an empty file.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes it, so
// the text is in the file when the call returns. Existing content is truncated first.
void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Sets access and modification time to the same whole second. The assertion returns only from this
// helper: a failure marks the test as failed, but the calling test runs on.
void setModified(const fs::path& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

BatchSummary runBatch(
    const BatchOptions& options, const std::vector<fs::path>& sources, RecordingListener& listener)
{
    std::vector<std::string> paths;
    for (const fs::path& source : sources)
        paths.push_back(source.string());
    return BatchJob(options, paths, listener).run();
}

// Directory iteration has no fixed order, so the names are sorted to compare with a literal list.
// The order is by character code: '-' comes before '.', which puts "a_Pm-2.jpg" ahead of
// "a_Pm.jpg".
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One source carries every field and the other has no EXIF at all, so a single run shows both the
// filled and the empty form of each camera field.
TEST(BatchNames, TemplateFieldsComeFromTheShotAndTheList)
{
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool writes the lens and ISO of the fixture";
    test::TempDir dir;
    fs::create_directories(dir / "out");
    test::writeCameraJpeg(dir / "a.jpg", 32, 24, "NIKON Z 6");
    int status = 0;
    // With -overwrite_original exiftool leaves no backup copy beside the picture. The lens name
    // holds spaces and a slash; the slash cannot stand in a file name and is expected as an
    // underscore.
    test::runCommand("exiftool -q -overwrite_original '-LensModel=NIKKOR Z 24-70mm f/4 S' -ISO=400 "
            + test::shellQuote((dir / "a.jpg").string()),
        &status);
    ASSERT_EQ(status, 0);
    test::writeCameraJpeg(dir / "b.jpg", 32, 24);
    // Without EXIF the file's own date names the shot: 2020-02-03 04:05:06 local time.
    std::tm local {};
    // tm counts years from 1900 and months from 0, so 120 and 1 mean February 2020.
    local.tm_year = 120;
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 6;
    // A negative value lets mktime work out whether daylight saving time applies, so the hour
    // stays 4 in whatever time zone the test runs.
    local.tm_isdst = -1;
    setModified(dir / "b.jpg", std::mktime(&local));
    BatchOptions options;
    options.folder = BatchFolder::UserFolder;
    options.userFolder = (dir / "out").string();
    options.nameTemplate = "{seq:2}_{date}_{time}_{camera}_{lens}_{iso}_{name}";
    options.format = BatchFormat::Tiff;
    RecordingListener listener;
    const BatchSummary summary = runBatch(options, {dir / "a.jpg", dir / "b.jpg"}, listener);
    EXPECT_EQ(summary.converted, 2);
    // An absent field becomes empty text while the underscores around it stay. For b.jpg, camera,
    // lens and ISO are all empty, which leaves the four underscores between 040506 and b.
    EXPECT_EQ(namesIn(dir / "out"),
        (std::vector<std::string> {
            "01_2023-11-02_091542_NIKON Z 6_NIKKOR Z 24-70mm f_4 S_400_a.tif",
            "02_2020-02-03_040506____b.tif"}));
}

// An output of this program, as an earlier run left it: its EXIF Software names the program.
void writeOwnOutput(const fs::path& path)
{
    TImageIO io;
    io.Bitmap().Allocate(8, 8, TIEPixelFormat::ie24RGB);
    io.Params().EXIF_HASEXIF = true;
    io.Params().EXIF_SOFTWARE = kApplicationTitle;
    io.SaveToFileJpeg(path.string());
}

// Overwrite and newer replace only what this program wrote: a camera's own picture at the
// output path stays, and the output takes a number; replace-any replaces it.
TEST(BatchNames, EachIfExistsRule)
{
    const time_t sourceTime = 1700000000;
    const std::string foreignNote = " (a_Pm.jpg exists and was not written by this program)";
    const struct {
        BatchIfExists rule;
        bool own; // the file there is an earlier output, else a camera's picture
        // Set 100 seconds before or after the source, or equal to it. Under Newer, equal counts as
        // not older: an own output is replaced at -100 and kept at 0 and +100.
        time_t outputTime;
        // No row sets both replaced and numbered. Where both are false the source is skipped, and
        // exactly those rows carry a reason.
        bool replaced;
        bool numbered;
        const char* reason;
    } cases[] = {
        {BatchIfExists::Overwrite, true, sourceTime + 100, true, false, ""},
        {BatchIfExists::Overwrite, false, sourceTime + 100, false, true, ""},
        {BatchIfExists::Skip, true, sourceTime - 100, false, false, "the output exists"},
        {BatchIfExists::Skip, false, sourceTime - 100, false, false, "the output exists"},
        {BatchIfExists::Unique, true, sourceTime - 100, false, true, ""},
        {BatchIfExists::Newer, true, sourceTime - 100, true, false, ""},
        {BatchIfExists::Newer, false, sourceTime - 100, false, true, ""},
        {BatchIfExists::Newer, true, sourceTime, false, false,
            "the output is not older than the source"},
        {BatchIfExists::Newer, true, sourceTime + 100, false, false,
            "the output is not older than the source"},
        {BatchIfExists::ReplaceAny, false, sourceTime + 100, true, false, ""},
    };
    for (const auto& c : cases) {
        // The three traces print rule, kind of file and time offset with a failure, since the rows
        // share the same assertions.
        SCOPED_TRACE(static_cast<int>(c.rule));
        SCOPED_TRACE(c.own ? "own output" : "camera's picture");
        SCOPED_TRACE(c.outputTime - sourceTime);
        test::TempDir dir;
        test::writeCameraJpeg(dir / "a.jpg", 16, 16);
        setModified(dir / "a.jpg", sourceTime);
        // Either file differs in size from the 16x16 source: the own output is 8x8 and the
        // camera's picture 24x24. A replacement therefore changes the bytes compared below.
        if (c.own)
            writeOwnOutput(dir / "a_Pm.jpg");
        else
            test::writeCameraJpeg(dir / "a_Pm.jpg", 24, 24, "Z 6", 10);
        setModified(dir / "a_Pm.jpg", c.outputTime);
        const std::string before = readAll(dir / "a_Pm.jpg");
        BatchOptions options;
        options.ifExists = c.rule;
        RecordingListener listener;
        const BatchSummary summary = runBatch(options, {dir / "a.jpg"}, listener);
        EXPECT_EQ(summary.failed, 0);
        // The single source must be counted once, as converted or as kept, whichever rule applies.
        EXPECT_EQ(summary.converted + summary.kept, 1);
        EXPECT_EQ(readAll(dir / "a_Pm.jpg") == before, !c.replaced);
        EXPECT_EQ(fs::exists(dir / "a_Pm-2.jpg"), c.numbered);
        // Guards the index below. Being fatal, it ends the whole test, so the remaining rows do
        // not run after a failure here.
        ASSERT_EQ(listener.reports.size(), 1u);
        const BatchFileReport& report = listener.reports[0];
        EXPECT_EQ(report.reason, c.reason);
        if (*c.reason != '\0') {
            EXPECT_EQ(report.status, BatchFileStatus::Skipped);
            EXPECT_EQ(report.output, (dir / "a_Pm.jpg").string());
            EXPECT_EQ(listener.lines.at(1), std::string("a_Pm.jpg....Skipped: ") + c.reason);
        } else {
            EXPECT_EQ(report.status, BatchFileStatus::Converted);
            EXPECT_GT(report.bytes, 0u);
            // The note belongs only to a number forced by a foreign file, under Overwrite or
            // Newer. Under Unique a number is the normal outcome, so the log line ends at "Make".
            const bool kept = c.numbered && c.rule != BatchIfExists::Unique;
            EXPECT_EQ(listener.lines.at(1),
                std::string(c.numbered ? "a_Pm-2.jpg....Make" : "a_Pm.jpg....Make")
                    + (kept ? foreignNote : ""));
        }
    }
}

// Another run into the same folder writes the very name this run planned, after the plan and
// before this run's file is done: neither file is lost, this run's output takes the next
// number, and the log and report say where it went.
TEST(BatchNames, AFileThatAppearsAfterThePlanIsNeverReplaced)
{
    // Planning and converting are called separately here, which lets the test put a file at the
    // planned path between the two steps.
    for (BatchIfExists rule : {BatchIfExists::Unique, BatchIfExists::Overwrite}) {
        SCOPED_TRACE(static_cast<int>(rule));
        test::TempDir dir;
        test::writeCameraJpeg(dir / "a.jpg", 16, 16);
        writeOwnOutput(dir / "a_Pm.jpg");
        // Occupies a later number in advance, so the retry has to step over it: a_Pm.jpg exists,
        // -2 is planned and then taken, -3 is this file, and -4 is the first free name.
        writeText(dir / "a_Pm-3.jpg", "a third");
        BatchOptions options;
        options.ifExists = rule;
        const BatchPlan plan = planBatch({(dir / "a.jpg").string()}, options);
        ASSERT_EQ(plan.files.size(), 1u);
        const bool unique = rule == BatchIfExists::Unique;
        const fs::path planned = dir / (unique ? "a_Pm-2.jpg" : "a_Pm.jpg");
        // The collision happens only if the text below lands on the exact planned path, so a
        // different plan must stop the test here.
        ASSERT_EQ(plan.files[0].target.path, planned.string());
        if (unique) {
            writeText(planned, "the other run's photo");
        }
        const BatchFileResult result = convertBatchFile(plan.files[0], options, {});
        ASSERT_EQ(result.status, BatchFileResult::Status::Written) << result.message;
        if (unique) {
            EXPECT_EQ(readAll(planned), "the other run's photo");
            EXPECT_EQ(readAll(dir / "a_Pm-3.jpg"), "a third");
            EXPECT_EQ(result.placedAt, (dir / "a_Pm-4.jpg").string());
            TImageIO written;
            EXPECT_TRUE(written.LoadFromFile(result.placedAt)) << written.LastError();
        } else {
            // The plan chose to replace its own earlier output: that is what happens.
            EXPECT_TRUE(result.placedAt.empty());
            TImageIO written;
            ASSERT_TRUE(written.ParamsFromFile(planned.string()));
            // The earlier output was 8 pixels wide and the source is 16, so a width of 16 shows
            // that the file was really replaced.
            EXPECT_EQ(written.Params().WIDTH, 16);
        }
    }
}

TEST(BatchNames, TheLogAndReportNameWhereAnOutputWentAfterARace)
{
    test::TempDir dir;
    test::writeCameraJpeg(dir / "a.jpg", 16, 16);
    BatchOptions options;
    options.ifExists = BatchIfExists::Unique;
    // A listener that plays the other run: it writes the planned name as soon as the run has
    // planned (the first file starts only after its plan).
    struct RacingListener final : BatchListener {
        // Must be set before the run starts, because fileStarted writes to it.
        fs::path planned;
        // RecordingListener is final and cannot be a base class, so it is held as a member and the
        // calls the test checks are forwarded to it.
        RecordingListener record;
        void logLine(const std::string& line) override { record.logLine(line); }
        void stepProgress(int) override { }
        void filesDone(int, int) override { }
        void fileStarted(size_t, int, const std::string&) override
        {
            writeText(planned, "the other run's photo");
        }
        void fileReported(const BatchFileReport& report) override { record.fileReported(report); }
    } listener;
    // Nothing has this name when the run plans, so even the Unique rule plans it without a number;
    // the later write then forces -2.
    listener.planned = dir / "a_Pm.jpg";
    BatchJob(options, {(dir / "a.jpg").string()}, listener).run();
    EXPECT_EQ(readAll(dir / "a_Pm.jpg"), "the other run's photo");
    ASSERT_EQ(listener.record.reports.size(), 1u);
    EXPECT_EQ(listener.record.reports[0].output, (dir / "a_Pm-2.jpg").string());
    // The size must be that of the file at its final place, not of the text now at the planned
    // name.
    EXPECT_EQ(listener.record.reports[0].bytes, fs::file_size(dir / "a_Pm-2.jpg"));
    EXPECT_EQ(listener.record.lines.at(1), "a_Pm-2.jpg....Make (a_Pm.jpg appeared during the run)");
}

// Two sources with the same name from different folders meet in one output folder. The first finds
// a_Pm.jpg taken and gets -2; the second must also avoid that planned name and the existing -3, so
// it gets -4.
TEST(BatchNames, UniqueNamesAvoidExistingFilesAndEachOther)
{
    test::TempDir dir;
    fs::create_directories(dir / "x");
    fs::create_directories(dir / "out");
    test::writeCameraJpeg(dir / "a.jpg", 16, 16);
    test::writeCameraJpeg(dir / "x" / "a.jpg", 16, 16, "", 200);
    writeText(dir / "out" / "a_Pm.jpg", "kept");
    writeText(dir / "out" / "a_Pm-3.jpg", "kept too");
    BatchOptions options;
    options.ifExists = BatchIfExists::Unique;
    options.folder = BatchFolder::UserFolder;
    options.userFolder = (dir / "out").string();
    RecordingListener listener;
    runBatch(options, {dir / "a.jpg", dir / "x" / "a.jpg"}, listener);
    EXPECT_EQ(namesIn(dir / "out"),
        (std::vector<std::string> {"a_Pm-2.jpg", "a_Pm-3.jpg", "a_Pm-4.jpg", "a_Pm.jpg"}));
    EXPECT_EQ(readAll(dir / "out" / "a_Pm.jpg"), "kept");
    EXPECT_EQ(readAll(dir / "out" / "a_Pm-3.jpg"), "kept too");
    EXPECT_EQ(listener.lines.at(1), "a_Pm-2.jpg....Make");
    EXPECT_EQ(listener.lines.at(3), "a_Pm-4.jpg....Make");
}

TEST(BatchNames, ShardsTogetherMakeWhatOneRunMakes)
{
    test::TempDir dir;
    std::vector<fs::path> sources;
    for (int i = 0; i < 7; ++i) {
        sources.push_back(dir / ("s" + std::to_string(i) + ".jpg"));
        // Width and tint change with i (widths 12 to 18, tints 0 to 180), so outputs swapped
        // between sources would show up in the byte comparison.
        test::writeCameraJpeg(sources.back(), 12 + i, 10, "", static_cast<uint8_t>(30 * i));
    }
    // The missing file becomes the fourth of eight sources, so its sequence number is 4 and no
    // 004.jpg is made.
    sources.insert(sources.begin() + 3, dir / "missing.jpg");
    BatchOptions options;
    options.folder = BatchFolder::UserFolder;
    options.nameTemplate = "{seq:3}";
    options.jobs = 2;
    fs::create_directories(dir / "whole");
    options.userFolder = (dir / "whole").string();
    RecordingListener whole;
    runBatch(options, sources, whole);

    fs::create_directories(dir / "shards");
    options.userFolder = (dir / "shards").string();
    // Keyed by list index, so reports from different shards, or files finishing out of order under
    // two jobs, still pair up with the whole run.
    std::map<size_t, BatchFileReport> reports;
    for (int shard = 1; shard <= 3; ++shard) {
        options.shardIndex = shard;
        options.shardCount = 3;
        RecordingListener listener;
        const BatchSummary summary = runBatch(options, sources, listener);
        // Eight sources are dealt out in turn: shard 1 gets 1, 4, 7, shard 2 gets 2, 5, 8 and
        // shard 3 gets 3, 6.
        EXPECT_EQ(summary.total, shard == 3 ? 2 : 3);
        for (const BatchFileReport& report : listener.reports) {
            // The index is the place in the full list, not in the shard, which keeps {seq:3} the
            // same as in one run. Index 7 gives 6 % 3 = 0, so it belongs to shard 1.
            EXPECT_EQ((report.index - 1) % 3, static_cast<size_t>(shard - 1));
            reports[report.index] = report;
        }
    }
    // The missing source must be reported too, so the shards cover all eight indexes without a
    // gap.
    ASSERT_EQ(reports.size(), sources.size());
    for (const BatchFileReport& one : whole.reports) {
        const BatchFileReport& sharded = reports.at(one.index);
        EXPECT_EQ(sharded.status, one.status) << one.source;
        EXPECT_EQ(sharded.bytes, one.bytes) << one.source;
        // Only the file names are compared, since the two runs write to different folders.
        EXPECT_EQ(fs::path(sharded.output).filename(), fs::path(one.output).filename());
    }
    const auto names = namesIn(dir / "whole");
    EXPECT_EQ(names, namesIn(dir / "shards"));
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(names[3], "005.jpg"); // the missing file keeps its place in the numbering
    for (const std::string& name : names)
        EXPECT_EQ(readAll(dir / "whole" / name), readAll(dir / "shards" / name)) << name;
}

} // namespace
} // namespace pelmora
