// Batch runs for the web and for archives: resized WebP and AVIF outputs judged by their own
// decoders and exiftool, kept file dates, and the account of every file for the report.
#include "convert/batch_job.h"
#include "tests/convert/batch_test_support.h"
#include "tests/support/exiftool_reader.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <tuple>

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::RecordingListener;
using test::shellQuote;

// Pairs a batch format with the ending its output names get and the command line that decodes it.
// The tests loop over the table, so a new row is covered by both the resize test and the worker
// comparison.
struct OutputFormat {
    BatchFormat format;
    const char* suffix;
    const char* decoder; // writes a PNG: "<decoder> IN OUT"
};

const OutputFormat kOutputs[] = {
    {BatchFormat::WebP, "_Pm.webp", "dwebp -quiet -o"},
    {BatchFormat::Avif, "_Pm.avif", "avifdec"},
    {BatchFormat::Jpeg, "_Pm.jpg", "convert"},
};

// Decodes the output to a PNG with an outside program and returns its size as identify prints it,
// for example "240x160". Callers reuse one PNG path, so the status check matters: after a failed
// decode, identify could still read the previous picture.
std::string decodedSize(const OutputFormat& output, const fs::path& file, const fs::path& png)
{
    const std::string decoder = output.decoder;
    int status = 0;
    // The tail of the command decides the argument order. With "-o" the PNG must follow at once,
    // as in dwebp -quiet -o PNG FILE; the others take the input first and the PNG last.
    if (decoder.ends_with("-o"))
        test::runCommand(
            decoder + " " + shellQuote(png.string()) + " " + shellQuote(file.string()), &status);
    else
        test::runCommand(decoder + " " + shellQuote(file.string()) + " " + shellQuote(png.string())
                + " >/dev/null 2>&1",
            &status);
    EXPECT_EQ(status, 0) << decoder << " " << file;
    return test::runCommand("identify -format %wx%h " + shellQuote(png.string()));
}

// 2021-03-04 05:06:07.123456789 UTC, a date no test run can produce by itself.
void setOldDate(const fs::path& path)
{
    // Entry 0 is the access time and entry 1 the modification time. The odd nanoseconds expose a
    // date copied at a coarser precision, which would come back as 123456000 or 0.
    const timespec times[2] = {{1614834367, 123456789}, {1614834367, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec modificationTime(const fs::path& path)
{
    // Zeroed first, so a failed stat records a failure and returns the epoch rather than an
    // undefined time.
    struct stat info { };
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mtim;
}

class BatchExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so one missing program skips
        // every test of this fixture, including those that start no decoder.
        for (const char* program : {"dwebp", "avifdec", "convert", "identify", "exiftool"})
            if (!test::haveProgram(program))
                GTEST_SKIP() << program << " is not installed";
    }
    test::TempDir dir;
};

TEST_F(BatchExportTest, WebExportResizesKeepsMetadataAndDates)
{
    const fs::path landscape = dir / "landscape.jpg";
    const fs::path portrait = dir / "portrait.jpg";
    const fs::path small = dir / "small.jpg";
    test::writeCameraJpeg(landscape, 600, 400, "Z 8");
    test::writeCameraJpeg(portrait, 300, 450, "Z 8");
    test::writeCameraJpeg(small, 120, 90, "Z 8");
    // Dated only after all three are written, since writing a file renews its modification time.
    for (const fs::path& source : {landscape, portrait, small})
        setOldDate(source);

    for (const OutputFormat& output : kOutputs) {
        BatchOptions options;
        options.format = output.format;
        options.quality = 80;
        // The long edge becomes 240 and the other side follows: 600x400 scales by 0.4 to 240x160,
        // and 300x450 becomes 160x240. The 120x90 picture is already below the limit and must not
        // be enlarged.
        options.resize = {TIEResizeRule::Mode::LongEdge, 240};
        options.keepDates = true;
        options.folder = BatchFolder::OutputSubfolder;
        RecordingListener listener;
        const BatchSummary summary
            = BatchJob(options, {landscape.string(), portrait.string(), small.string()}, listener)
                  .run();
        EXPECT_EQ(summary.converted, 3);
        const std::tuple<fs::path, const char*, const char*> expected[] = {
            {landscape, "240x160", "240"}, {portrait, "160x240", "160"}, {small, "120x90", "120"}};
        for (const auto& [source, size, width] : expected) {
            // All three formats write into the same output folder; the suffix keeps their files
            // apart.
            const fs::path out = dir / "output" / (source.stem().string() + output.suffix);
            ASSERT_TRUE(fs::exists(out)) << out;
            EXPECT_EQ(decodedSize(output, out, dir / "decoded.png"), size) << out;
            const timespec kept = modificationTime(out);
            EXPECT_EQ(kept.tv_sec, 1614834367) << out;
            EXPECT_EQ(kept.tv_nsec, 123456789) << out;
            const auto tags = test::exiftoolValues(
                out, {"Model", "DateTimeOriginal", "Software", "ExifImageWidth"});
            EXPECT_EQ(tags.at("Model"), "Z 8") << out;
            EXPECT_EQ(tags.at("DateTimeOriginal"), "2023:11:02 09:15:42") << out;
            EXPECT_EQ(tags.at("Software"), kApplicationTitle) << out;
            // The Exif width has to describe the resized pixels: the 600-wide source must give 240
            // here.
            EXPECT_EQ(tags.at("ExifImageWidth"), width) << out;
        }
    }
}

TEST_F(BatchExportTest, WithoutKeepDatesTheOutputIsNew)
{
    const fs::path source = dir / "a.jpg";
    test::writeCameraJpeg(source, 40, 30);
    setOldDate(source);
    RecordingListener listener;
    BatchJob(BatchOptions {}, {source.string()}, listener).run();
    // A day's margin over the old date is enough to tell a fresh file from one with a carried
    // date.
    EXPECT_GT(modificationTime(dir / "a_Pm.jpg").tv_sec, 1614834367 + 86400);
}

TEST_F(BatchExportTest, OneAndTwoWorkersWriteTheSameBytes)
{
    std::vector<std::string> sources;
    for (int i = 0; i < 4; ++i) {
        const fs::path source = dir / ("s" + std::to_string(i) + ".jpg");
        // Width and the last argument differ from file to file (320, 328, 336, 344 wide), so
        // outputs that swapped places would not compare equal.
        test::writeCameraJpeg(source, 320 + i * 8, 200, "", static_cast<uint8_t>(40 * i));
        sources.push_back(source.string());
    }
    for (const OutputFormat& output : kOutputs) {
        std::vector<std::vector<uint8_t>> runs[2];
        for (unsigned jobs : {1u, 2u}) {
            BatchOptions options;
            options.format = output.format;
            options.quality = 70;
            options.resize = {TIEResizeRule::Mode::Width, 150};
            options.sharpen = 20;
            options.jobs = jobs;
            options.folder = BatchFolder::UserFolder;
            // Each worker count writes to its own folder, "1" or "2", so the second run cannot
            // meet the first run's outputs.
            options.userFolder = (dir / std::to_string(jobs)).string();
            fs::create_directories(options.userFolder);
            RecordingListener listener;
            EXPECT_EQ(BatchJob(options, sources, listener).run().converted, 4);
            for (const std::string& source : sources) {
                std::ifstream in(fs::path(options.userFolder)
                        / (fs::path(source).stem().string() + output.suffix),
                    std::ios::binary);
                // Files are gathered in source order, not finishing order, so the two lists can be
                // compared directly. An output that cannot be opened would add an empty entry.
                runs[jobs - 1].emplace_back(
                    std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        EXPECT_EQ(runs[0], runs[1]) << output.suffix;
    }
}

// With two workers the good file may finish before the broken one, yet the reports must follow the
// source list. The index in a report counts from 1.
TEST_F(BatchExportTest, EveryFileIsReportedOnceInListOrder)
{
    const fs::path good = dir / "good.jpg";
    const fs::path broken = dir / "broken.jpg";
    test::writeCameraJpeg(good, 64, 48);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // job starts.
    std::ofstream(broken) << "not a picture";
    BatchOptions options;
    options.jobs = 2;
    RecordingListener listener;
    BatchJob(options, {broken.string(), good.string()}, listener).run();
    ASSERT_EQ(listener.reports.size(), 2u);
    const BatchFileReport& first = listener.reports[0];
    EXPECT_EQ(first.index, 1u);
    EXPECT_EQ(first.source, broken.string());
    EXPECT_EQ(first.status, BatchFileStatus::Failed);
    EXPECT_FALSE(first.reason.empty());
    EXPECT_EQ(first.bytes, 0u);
    const BatchFileReport& second = listener.reports[1];
    EXPECT_EQ(second.index, 2u);
    EXPECT_EQ(second.status, BatchFileStatus::Converted);
    EXPECT_EQ(second.output, (dir / "good_Pm.jpg").string());
    EXPECT_EQ(second.bytes, fs::file_size(dir / "good_Pm.jpg"));
    EXPECT_TRUE(second.reason.empty());
    EXPECT_GT(second.seconds, 0.0);
}

TEST_F(BatchExportTest, AFileThatCannotBePlannedIsReportedAndTheOthersConvert)
{
    const fs::path one = dir / "one.jpg";
    const fs::path two = dir / "two.jpg";
    const fs::path three = dir / "three.jpg";
    for (const fs::path& p : {one, two, three})
        test::writeCameraJpeg(p, 32, 32);
    // Settings under the picture's own stem apply to that picture. The value is no number, so
    // two.jpg fails before conversion and the reason must quote the value.
    std::ofstream(dir / "two.pmz") << "[RAW Option]\nbright=lots\n";
    RecordingListener listener;
    BatchJob(BatchOptions {}, {one.string(), two.string(), three.string()}, listener).run();
    ASSERT_EQ(listener.reports.size(), 3u);
    EXPECT_EQ(listener.reports[0].status, BatchFileStatus::Converted);
    EXPECT_EQ(listener.reports[1].status, BatchFileStatus::Failed);
    EXPECT_NE(listener.reports[1].reason.find("lots"), std::string::npos);
    EXPECT_EQ(listener.reports[2].status, BatchFileStatus::Converted);
    EXPECT_EQ(listener.reports[2].source, three.string());
    EXPECT_TRUE(fs::exists(dir / "three_Pm.jpg"));
    EXPECT_FALSE(fs::exists(dir / "two_Pm.jpg"));
}

} // namespace
} // namespace pelmora
