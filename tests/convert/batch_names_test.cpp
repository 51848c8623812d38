// Output names from templates in real runs, what each if-exists rule does to an output already
// there, and shards of one list that together make what one run makes.
#include "convert/batch_job.h"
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

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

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

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BatchNames, TemplateFieldsComeFromTheShotAndTheList)
{
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool writes the lens and ISO of the fixture";
    test::TempDir dir;
    fs::create_directories(dir / "out");
    test::writeCameraJpeg(dir / "a.jpg", 32, 24, "NIKON Z 6");
    int status = 0;
    test::runCommand("exiftool -q -overwrite_original '-LensModel=NIKKOR Z 24-70mm f/4 S' -ISO=400 "
            + test::shellQuote((dir / "a.jpg").string()),
        &status);
    ASSERT_EQ(status, 0);
    test::writeCameraJpeg(dir / "b.jpg", 32, 24);
    // Without EXIF the file's own date names the shot: 2020-02-03 04:05:06 local time.
    std::tm local {};
    local.tm_year = 120;
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 6;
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
    EXPECT_EQ(namesIn(dir / "out"),
        (std::vector<std::string> {
            "01_2023-11-02_091542_NIKON Z 6_NIKKOR Z 24-70mm f_4 S_400_a.tif",
            "02_2020-02-03_040506____b.tif"}));
}

TEST(BatchNames, EachIfExistsRule)
{
    const time_t sourceTime = 1700000000;
    const struct {
        BatchIfExists rule;
        time_t outputTime;
        bool replaced;
        bool numbered;
        const char* reason;
    } cases[] = {
        {BatchIfExists::Overwrite, sourceTime + 100, true, false, ""},
        {BatchIfExists::Skip, sourceTime - 100, false, false, "the output exists"},
        {BatchIfExists::Unique, sourceTime - 100, false, true, ""},
        {BatchIfExists::Newer, sourceTime - 100, true, false, ""},
        {BatchIfExists::Newer, sourceTime, false, false, "the output is not older than the source"},
        {BatchIfExists::Newer, sourceTime + 100, false, false,
            "the output is not older than the source"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rule));
        SCOPED_TRACE(c.outputTime - sourceTime);
        test::TempDir dir;
        test::writeCameraJpeg(dir / "a.jpg", 16, 16);
        setModified(dir / "a.jpg", sourceTime);
        writeText(dir / "a_Pm.jpg", "an earlier output");
        setModified(dir / "a_Pm.jpg", c.outputTime);
        BatchOptions options;
        options.ifExists = c.rule;
        RecordingListener listener;
        const BatchSummary summary = runBatch(options, {dir / "a.jpg"}, listener);
        EXPECT_EQ(summary.failed, 0);
        EXPECT_EQ(summary.converted + summary.kept, 1);
        EXPECT_EQ(readAll(dir / "a_Pm.jpg") == "an earlier output", !c.replaced);
        EXPECT_EQ(fs::exists(dir / "a_Pm-2.jpg"), c.numbered);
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
        }
    }
}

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
        test::writeCameraJpeg(sources.back(), 12 + i, 10, "", static_cast<uint8_t>(30 * i));
    }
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
    std::map<size_t, BatchFileReport> reports;
    for (int shard = 1; shard <= 3; ++shard) {
        options.shardIndex = shard;
        options.shardCount = 3;
        RecordingListener listener;
        const BatchSummary summary = runBatch(options, sources, listener);
        EXPECT_EQ(summary.total, shard == 3 ? 2 : 3);
        for (const BatchFileReport& report : listener.reports) {
            EXPECT_EQ((report.index - 1) % 3, static_cast<size_t>(shard - 1));
            reports[report.index] = report;
        }
    }
    ASSERT_EQ(reports.size(), sources.size());
    for (const BatchFileReport& one : whole.reports) {
        const BatchFileReport& sharded = reports.at(one.index);
        EXPECT_EQ(sharded.status, one.status) << one.source;
        EXPECT_EQ(sharded.bytes, one.bytes) << one.source;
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
