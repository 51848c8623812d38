/*
 * Runs BatchJob on small generated pictures in temporary folders and checks the files, the log and
 * the summary it leaves. The helpers write JPEG, TIFF and DNG sources and read results back, while
 * a listener records the callbacks made during run(). Several tests repeat a run with another
 * number of workers and require identical bytes, since scheduling must not show in the result.
 * Others put obstacles in the output's place, limit memory or stop the run, and check that other
 * files and existing data are unharmed. The RAW plug-in is registered once, before the first test
 * of the suite.
 */
#include "codecs/write_temporaries.h"
#include "convert/batch_job.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_io.h"
#include "metadata/io_params_keys.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace pelmora;
namespace fs = std::filesystem;

namespace {

// Keeps what the job reports so that a test can look at it after run() has returned. Log lines and
// starts share one mutex because callbacks may come from more than one worker.
class RecordingListener final : public BatchListener {
public:
    void logLine(const std::string& line) override
    {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    // Where the log stood when each file's work began, and under what name and total.
    void fileStarted(size_t index, int total, const std::string& name) override
    {
        std::lock_guard lock(mutex);
        // The log length is read under the lock that also guards appending, so it is an exact
        // position in the log. For the first of seven files the text becomes "a_raw.dng/7".
        started.push_back({index, lines.size(), name + "/" + std::to_string(total)});
    }
    void stepProgress(int percent) override
    {
        std::lock_guard lock(mutex);
        maxPercent = std::max(maxPercent, percent);
    }
    void filesDone(int done, int total) override
    {
        lastDone = done;
        lastTotal = total;
    }
    struct Start {
        size_t index;
        size_t logLinesBefore;
        std::string nameAndTotal;
    };
    std::vector<std::string> lines;
    std::vector<Start> started;
    std::mutex mutex;
    int maxPercent = -1;
    int lastDone = 0;
    int lastTotal = 0;
};

// A file that cannot be opened gives an empty vector, not an error. Comparing two results
// therefore proves little unless one is also known to have content.
std::vector<uint8_t> readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes a 40x30 gradient whose blue value is the tint, so sources with different tints have
// different pixels. The progressive flag is stored in the file itself, where isProgressive and the
// job can find it.
void writeJpeg(const fs::path& path, bool progressive, uint8_t tint)
{
    TImageIO io;
    io.Bitmap().Allocate(40, 30, TIEPixelFormat::ie24RGB);
    // The factors keep both gradients within a byte: 39 * 6 = 234 and 29 * 8 = 232.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            io.Bitmap().SetPixelRGB(x, y, CreateRGB(uint8_t(x * 6), uint8_t(y * 8), tint));
    io.Params().JPEG_PROGRESSIVE = progressive;
    io.Params().JPEG_QUALITY = 90;
    io.SaveToFileJpeg(path.string());
}

// Asks the file for its parameters only, without loading the picture. A file that cannot be parsed
// records a failure with the reader's error text.
bool isProgressive(const fs::path& path)
{
    TImageIO probe;
    EXPECT_TRUE(probe.ParamsFromFile(path.string())) << probe.LastError();
    return probe.Params().JPEG_PROGRESSIVE;
}

// A selection that exercises every carry-over: RAW first (the run's initial progressive mode),
// a baseline JPEG (later files go baseline), a PNG and a TIFF (carried), a progressive JPEG,
// an unreadable file, and two sources that collide on one output name.
struct MixedFolder {
    // The order of the add calls is the order of the batch, and the expected log and output
    // numbers depend on it. f_same.tif comes before f_same.jpg, so the TIFF gets f_same_Pm.jpg and
    // the JPEG gets the name with -2.
    explicit MixedFolder(const fs::path& root)
    {
        fs::create_directories(root);
        add(root / "a_raw.dng",
            [](const fs::path& p) { test::writeDng(p, test::standardScene(64, 48)); });
        add(root / "b_base.jpg", [](const fs::path& p) { writeJpeg(p, false, 40); });
        add(root / "c_tiff.tif", [](const fs::path& p) {
            writeAll(
                p, test::buildRgbTiff(test::renderScene(test::standardScene(), 32, 24), 32, 24));
        });
        add(root / "d_prog.jpg", [](const fs::path& p) { writeJpeg(p, true, 200); });
        add(root / "e_broken.jpg", [](const fs::path& p) {
            // Starts like a JPEG but ends after six bytes, before any picture data, so the file
            // exists and fails only when it is read.
            writeAll(p, {0xFF, 0xD8, 0xFF, 0xE0, 0, 2});
        });
        add(root / "f_same.tif", [](const fs::path& p) {
            writeAll(
                p, test::buildRgbTiff(test::renderScene(test::standardScene(), 16, 16), 16, 16));
        });
        add(root / "f_same.jpg", [](const fs::path& p) { writeJpeg(p, false, 99); });
    }
    // Creates the file first and then lists it, so each entry in sources names a file that was
    // made by its own callable.
    template <class Make> void add(const fs::path& path, Make make)
    {
        make(path);
        sources.push_back(path.string());
    }
    std::vector<std::string> sources;
};

class BatchJobTest : public ::testing::Test {
protected:
    // Plug-in registration is shared by the whole process, so it is done once for the suite and
    // undone in TearDownTestSuite. A failed load is only remembered here; the tests that need RAW
    // assert on it themselves, and the rest can still run.
    static void SetUpTestSuite()
    {
        rawAvailable = IERegisterExtIOPluginFrom(PELMORA_BIN_DIR, "rawlib").loaded;
    }
    static void TearDownTestSuite() { IEUnregisterExtIOPlugins(); }
    static inline bool rawAvailable = false;
    test::TempDir dir;
};

TEST_F(BatchJobTest, OneAndTwoWorkersGiveTheSameFilesAndLog)
{
    ASSERT_TRUE(rawAvailable) << "the RAW plug-in must be built beside the tests";
    std::vector<std::string> logs[2];
    std::vector<std::vector<uint8_t>> outputs[2];
    for (unsigned jobs : {1u, 2u}) {
        // Each run gets a fresh copy of the sources under its own root. The log names files
        // relative to the source folder, so the lines of both runs can still be compared.
        MixedFolder folder(dir.path() / std::to_string(jobs));
        BatchOptions options;
        options.jobs = jobs;
        options.folder = BatchFolder::OutputSubfolder;
        options.copyright = "© Kim";
        options.title = "제목";
        RecordingListener listener;
        BatchSummary summary = BatchJob(options, folder.sources, listener).run();
        // Of the seven sources only e_broken.jpg fails. Failed files count as done, which is why
        // the last progress report says 7.
        EXPECT_EQ(summary.converted, 6);
        EXPECT_EQ(summary.failed, 1);
        EXPECT_EQ(summary.skipped, 0);
        EXPECT_FALSE(summary.endedWithError);
        EXPECT_EQ(listener.lastDone, 7);
        logs[jobs - 1] = listener.lines;
        // Every file is announced once when its work begins, before the log names it.
        ASSERT_EQ(listener.started.size(), 7u);
        // Start calls may arrive in any order with two workers, so they are ticked off by index.
        // Seven calls without a repeat and with every index below 7 mean that each file was
        // announced.
        std::vector<bool> seen(7);
        for (const auto& start : listener.started) {
            ASSERT_LT(start.index, 7u);
            EXPECT_FALSE(seen[start.index]) << start.index;
            seen[start.index] = true;
            const std::string name = fs::path(folder.sources[start.index]).filename().string();
            EXPECT_EQ(start.nameAndTotal, name + "/7");
            const auto loading
                = std::find(listener.lines.begin(), listener.lines.end(), name + "....Loading");
            // The log follows the list while work may begin earlier, so a start can be recorded
            // well ahead of its Loading line, but not behind it. If the line were absent, find
            // would give the end and this check would pass; the comparison with the expected log
            // covers that case.
            EXPECT_LE(start.logLinesBefore,
                static_cast<size_t>(std::distance(listener.lines.begin(), loading)))
                << name;
        }
        fs::path out = dir.path() / std::to_string(jobs) / "output";
        for (const char* name : {"a_raw_Pm.jpg", "b_base_Pm.jpg", "c_tiff_Pm.jpg", "d_prog_Pm.jpg",
                 "f_same_Pm.jpg", "f_same_Pm-2.jpg"})
            outputs[jobs - 1].push_back(readAll(out / name));
        EXPECT_FALSE(fs::exists(out / "e_broken_Pm.jpg"));
        // A JPEG source keeps its own mode; every other file gets the run's (progressive),
        // whatever came before it.
        EXPECT_TRUE(isProgressive(out / "a_raw_Pm.jpg"));
        // b_base and f_same.jpg are baseline JPEG sources and stay baseline. The TIFF between them
        // in the list shows that a baseline file does not change the mode of the files after it.
        EXPECT_FALSE(isProgressive(out / "b_base_Pm.jpg"));
        EXPECT_TRUE(isProgressive(out / "c_tiff_Pm.jpg"));
        EXPECT_TRUE(isProgressive(out / "d_prog_Pm.jpg"));
        EXPECT_TRUE(isProgressive(out / "f_same_Pm.jpg"));
        EXPECT_FALSE(isProgressive(out / "f_same_Pm-2.jpg"));
        // Temporaries have names that begin with a dot, so each such entry adds one to the count.
        size_t leftovers = 0;
        for (const auto& entry : fs::directory_iterator(out))
            leftovers += entry.path().filename().string().starts_with(".");
        EXPECT_EQ(leftovers, 0u) << "no temporary file may stay behind";
    }
    EXPECT_EQ(logs[0], logs[1]);
    // Two empty files would also be equal, so content is required before the runs are compared.
    for (size_t i = 0; i < outputs[0].size(); ++i) {
        EXPECT_FALSE(outputs[0][i].empty());
        EXPECT_EQ(outputs[0][i], outputs[1][i])
            << "output " << i << " differs between 1 and 2 workers";
    }
    const std::vector<std::string> expected = {
        "a_raw.dng....Loading",
        "output/a_raw_Pm.jpg....Make",
        "b_base.jpg....Loading",
        "output/b_base_Pm.jpg....Make",
        "c_tiff.tif....Loading",
        "output/c_tiff_Pm.jpg....Make",
        "d_prog.jpg....Loading",
        "output/d_prog_Pm.jpg....Make",
        "e_broken.jpg....Loading",
    };
    // Nine fixed lines are followed by eight more: the error of the broken file, two lines for
    // each f_same source, a blank line, the totals and a final blank line.
    ASSERT_EQ(logs[0].size(), expected.size() + 8);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(logs[0][i], expected[i]);
    // Only the start is compared, because the rest of the line is the decoder's own message.
    EXPECT_TRUE(logs[0][9].starts_with("e_broken.jpg....Error: ")) << logs[0][9];
    EXPECT_EQ(logs[0][10], "f_same.tif....Loading");
    EXPECT_EQ(logs[0][11], "output/f_same_Pm.jpg....Make");
    EXPECT_EQ(logs[0][12], "f_same.jpg....Loading");
    // The note in brackets explains the number: the plain name already belongs to the TIFF
    // converted earlier in the list.
    EXPECT_EQ(logs[0][13],
        "output/f_same_Pm-2.jpg....Make (f_same_Pm.jpg is the output of an earlier file of this "
        "batch)");
    EXPECT_EQ(logs[0][14], "");
    // The totals read: of 7 files, 6 converted, 1 failed, 0 skipped.
    EXPECT_EQ(logs[0][15], "전체 7개 중 6개 변환, 1개 실패, 0개 건너뜀");
    EXPECT_EQ(logs[0][16], "");
}

// The frame header's colour transform and the first component's sampling, as the file says.
struct JpegFrame {
    int components = 0;
    int lumaSampling = 0;  // horizontal factor of the first component
    bool adobeRgb = false; // Adobe marker with transform 0: R, G, B coded as they are
};

// Walks the marker segments from just after the two-byte start marker until it meets a baseline
// (C0) or progressive (C2) frame header. An Adobe marker is therefore noticed only if it stands
// before the frame. If no frame is found, the component count stays 0, which the caller's check
// for 3 rejects.
JpegFrame jpegFrame(const std::vector<uint8_t>& jpeg)
{
    JpegFrame frame;
    for (size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF;) {
        const uint8_t marker = jpeg[i + 1];
        // The length is big-endian and counts its own two bytes but not the marker, hence the step
        // of 2 + length. Bytes 00 0E mean 14: two for the length and twelve of data.
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        const uint8_t* data = jpeg.data() + i + 4;
        // The data holds the five letters, three two-byte fields and then the transform at offset
        // 11, so 14 is the smallest length that contains it.
        if (marker == 0xEE && length >= 14)
            frame.adobeRgb = std::equal(data, data + 5, "Adobe") && data[11] == 0;
        // Precision, height and width take five bytes, so the component count is at offset 5. The
        // first component's sampling byte is at offset 7, with the horizontal factor in the high
        // half: 0x22 gives 2 and 0x11 gives 1. A length of 11 just covers one component.
        if ((marker == 0xC0 || marker == 0xC2) && length >= 11) {
            frame.components = data[5];
            frame.lumaSampling = data[7] >> 4;
            return frame;
        }
        i += 2 + length;
    }
    return frame;
}

// Pictures large enough for the encoder to spread over every core, in each JPEG colour coding:
// the files must not depend on how many files are converted at once.
TEST_F(BatchJobTest, LargePicturesComeOutTheSameOnAnyNumberOfWorkers)
{
    ASSERT_TRUE(rawAvailable) << "the RAW plug-in must be built beside the tests";
    struct Case {
        BatchJpegColour colour;
        int lumaSampling;
        bool adobeRgb;
    };
    // Only 4:2:0 halves the chroma width, which shows as a horizontal factor of 2 for the first
    // component. RGB and 4:4:4 both have factor 1, so the Adobe flag is what tells them apart.
    const Case cases[] = {{BatchJpegColour::Rgb, 1, true}, {BatchJpegColour::YCbCr444, 1, false},
        {BatchJpegColour::YCbCr420, 2, false}};
    const fs::path sources = dir.path() / "sources";
    fs::create_directories(sources);
    // One size on MCU edges, one across them.
    test::writeDng(sources / "a.dng", test::standardScene(1280, 960));
    // With 16-pixel MCUs, 1280x960 is exactly 80 by 60 of them. 1290x966 leaves 10 columns and 6
    // rows over, so the padded edge blocks are compared too.
    test::writeDng(sources / "b.dng", test::standardScene(1290, 966));
    for (const Case& c : cases) {
        SCOPED_TRACE(BatchJpegColourName(c.colour));
        std::vector<std::vector<uint8_t>> outputs[2];
        // Three workers for two files leaves a worker without a file, which must not alter the
        // output either.
        for (unsigned jobs : {1u, 3u}) {
            const fs::path out = dir.path()
                / (std::string(BatchJpegColourName(c.colour)) + "-" + std::to_string(jobs));
            BatchOptions options;
            options.jobs = jobs;
            options.jpegColour = c.colour;
            options.folder = BatchFolder::UserFolder;
            options.userFolder = out.string();
            fs::create_directories(out);
            RecordingListener listener;
            const BatchSummary summary = BatchJob(
                options, {(sources / "a.dng").string(), (sources / "b.dng").string()}, listener)
                                             .run();
            EXPECT_EQ(summary.converted, 2);
            for (const char* name : {"a_Pm.jpg", "b_Pm.jpg"})
                outputs[jobs == 1 ? 0 : 1].push_back(readAll(out / name));
        }
        EXPECT_EQ(outputs[0], outputs[1]);
        // The frames of the one-worker run are enough here, since both runs have just been
        // compared byte for byte.
        for (const auto& jpeg : outputs[0]) {
            const JpegFrame frame = jpegFrame(jpeg);
            EXPECT_EQ(frame.components, 3);
            EXPECT_EQ(frame.lumaSampling, c.lumaSampling);
            EXPECT_EQ(frame.adobeRgb, c.adobeRgb);
        }
    }
}

// An output name is taken if a source of the run has it, even when that source comes later in the
// list. Otherwise converting x.jpg would destroy x_Pm.jpg before its own turn.
TEST_F(BatchJobTest, NoSourceIsOverwrittenAndCollidingOutputsGetNumbers)
{
    fs::path root = dir.path();
    writeJpeg(root / "x.jpg", false, 10);
    writeAll(root / "x.tif", test::buildRgbTiff(std::vector<uint8_t>(8 * 8 * 3, 250), 8, 8));
    writeJpeg(root / "x_Pm.jpg", true, 200); // a source that has the output name of x.jpg
    // Read before the run, as the reference for the check that the source was not overwritten.
    const std::vector<uint8_t> sourceBytes = readAll(root / "x_Pm.jpg");
    BatchOptions options;
    options.jobs = 2;
    RecordingListener listener;
    // The source is given by another spelling of its path: it is still the same file.
    BatchSummary summary = BatchJob(options,
        {(root / "x.jpg").string(), (root / "x.tif").string(), (root / "." / "x_Pm.jpg").string()},
        listener)
                               .run();
    EXPECT_EQ(summary.converted, 3);
    EXPECT_EQ(readAll(root / "x_Pm.jpg"), sourceBytes) << "a source of the run was overwritten";
    // The widths show which source landed under which name: x.jpg is 40 wide and gets -2, x.tif is
    // 8 wide and gets -3. x_Pm.jpg adds the suffix to its own stem and needs no number.
    const std::pair<const char*, int> expectedWidths[]
        = {{"x_Pm-2.jpg", 40}, {"x_Pm-3.jpg", 8}, {"x_Pm_Pm.jpg", 40}};
    for (const auto& [name, width] : expectedWidths) {
        TImageIO result;
        ASSERT_TRUE(result.LoadFromFile((root / name).string())) << result.LastError();
        EXPECT_EQ(result.Bitmap().Width(), width) << name;
    }
    // Two lines for each of three files, then a blank line, the closing line and another blank
    // line, which puts the closing line at index 7.
    ASSERT_EQ(listener.lines.size(), 9u);
    EXPECT_EQ(listener.lines[1], "x_Pm-2.jpg....Make (x_Pm.jpg is a source file of this batch)");
    EXPECT_EQ(listener.lines[3], "x_Pm-3.jpg....Make (x_Pm.jpg is a source file of this batch)");
    EXPECT_EQ(listener.lines[5], "x_Pm_Pm.jpg....Make");
    EXPECT_EQ(listener.lines[7], BatchJob::kCompletedLine);
}

TEST_F(BatchJobTest, UserFieldsAndSoftwareAreWrittenEvenWithoutExif)
{
    fs::path source = dir.path() / "plain.tif";
    writeAll(source, test::buildRgbTiff(std::vector<uint8_t>(4 * 4 * 3, 128), 4, 4));
    BatchOptions options;
    // Dropping the source's Exif must not drop what the run itself adds: the software name and the
    // author from the options are still expected in the output.
    options.stripExif = true;
    options.format = BatchFormat::Tiff;
    options.tiffCompressionIndex = 5;
    options.author = "홍길동";
    RecordingListener listener;
    BatchJob(options, {source.string()}, listener).run();
    TImageIO result;
    ASSERT_TRUE(result.LoadFromFile((dir.path() / "plain_Pm.tif").string())) << result.LastError();
    EXPECT_EQ(result.Params().EXIF_SOFTWARE, "Pelmora v1.1 - RAW image file convert");
    EXPECT_EQ(WideToSystemText(result.Params().EXIF_XPAUTHOR), "홍길동");
    // The option's index and the value read back from the file are the same number.
    EXPECT_EQ(static_cast<int>(result.Params().TIFF_COMPRESSION), 5);
}

// Covers two reasons for failing before any decoding: bad settings beside two.jpg, and an output
// folder that cannot be made for three.jpg. The files before and after them must convert, and the
// run itself must not count as ended with an error.
TEST_F(BatchJobTest, AFileThatCannotBePlannedFailsAloneAndTheRunGoesOn)
{
    fs::path root = dir.path();
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    fs::create_directories(root / "c");
    writeJpeg(root / "a" / "one.jpg", true, 1);
    writeJpeg(root / "a" / "two.jpg", true, 2);
    // Shares the stem of two.jpg, so it affects that picture and not one.jpg in the same folder.
    std::ofstream(root / "a" / "two.pmz") << "[RAW Option]\nbright=lots\n";
    writeJpeg(root / "b" / "three.jpg", true, 3);
    writeAll(root / "b" / "output", {'x'}); // the sub-folder cannot be created there
    writeJpeg(root / "c" / "four.jpg", true, 4);
    BatchOptions options;
    options.folder = BatchFolder::OutputSubfolder;
    options.jobs = 2;
    RecordingListener listener;
    BatchSummary summary = BatchJob(options,
        {(root / "a" / "one.jpg").string(), (root / "a" / "two.jpg").string(),
            (root / "b" / "three.jpg").string(), (root / "c" / "four.jpg").string()},
        listener)
                               .run();
    EXPECT_FALSE(summary.endedWithError);
    EXPECT_EQ(summary.converted, 2);
    EXPECT_EQ(summary.failed, 2);
    // Four files take two lines each, and a failed file has its Error line where Make would stand.
    // File n, counted from 0, therefore has its result at index 2n + 1; the blank, totals and
    // blank lines make 11.
    ASSERT_EQ(listener.lines.size(), 11u);
    EXPECT_EQ(listener.lines[1], "output/one_Pm.jpg....Make");
    EXPECT_TRUE(listener.lines[3].starts_with("two.jpg....Error: ")) << listener.lines[3];
    EXPECT_NE(listener.lines[3].find("'lots'"), std::string::npos) << listener.lines[3];
    EXPECT_TRUE(listener.lines[5].starts_with("three.jpg....Error: ")) << listener.lines[5];
    EXPECT_NE(listener.lines[5].find("cannot create the output folder"), std::string::npos)
        << listener.lines[5];
    EXPECT_EQ(listener.lines[7], "output/four_Pm.jpg....Make");
    EXPECT_EQ(listener.lines[9], "전체 4개 중 2개 변환, 2개 실패, 0개 건너뜀");
    EXPECT_TRUE(fs::exists(root / "c" / "output" / "four_Pm.jpg"));
    EXPECT_FALSE(fs::exists(root / "a" / "output" / "two_Pm.jpg"));
    // The plain file that blocks the sub-folder's name must survive the failure unchanged.
    EXPECT_EQ(readAll(root / "b" / "output"), (std::vector<uint8_t> {'x'}));
}

// The closing line says "all converted" only when every file was written; outputs kept by the
// if-exists rule are counted as skipped, whatever else the run did.
TEST_F(BatchJobTest, TheClosingLineCountsKeptOutputsAsSkipped)
{
    struct Case {
        const char* name;
        int existing; // of the three outputs, how many are there before the run
        BatchIfExists ifExists;
        std::string closing;
        bool allDone; // the exit status's view: converted or kept
    };
    // With Skip, each existing output moves one file from converted to skipped: one of three gives
    // 2 and 1. A kept output rules out the completed line but not allConverted(), so the text and
    // the result are checked separately.
    const Case cases[] = {
        {"none there", 0, BatchIfExists::Skip, BatchJob::kCompletedLine, true},
        {"all kept", 3, BatchIfExists::Skip, "전체 3개 중 0개 변환, 0개 실패, 3개 건너뜀", true},
        {"one kept", 1, BatchIfExists::Skip, "전체 3개 중 2개 변환, 0개 실패, 1개 건너뜀", true},
        {"all replaced", 3, BatchIfExists::Overwrite, BatchJob::kCompletedLine, true},
    };
    for (const Case& c : cases) {
        test::TempDir here;
        std::vector<std::string> sources;
        for (int i = 0; i < 3; ++i) {
            const fs::path source = here.path() / ("p" + std::to_string(i) + ".jpg");
            writeJpeg(source, false, static_cast<uint8_t>(i * 50));
            sources.push_back(source.string());
            if (i < c.existing)
                writeAll(here.path() / ("p" + std::to_string(i) + "_Pm.jpg"), {'o', 'l', 'd'});
        }
        BatchOptions options;
        options.ifExists = c.ifExists;
        options.jobs = 2;
        RecordingListener listener;
        const BatchSummary summary = BatchJob(options, sources, listener).run();
        ASSERT_GE(listener.lines.size(), 2u) << c.name;
        // A blank line ends the log, so the closing line is the last but one.
        EXPECT_EQ(listener.lines[listener.lines.size() - 2], c.closing) << c.name;
        EXPECT_EQ(summary.allConverted(), c.allDone) << c.name;
    }
}

// Outputs that are in the way and must survive: each fails its own file with a reason that
// names the output (never a temporary), and the run goes on.
TEST_F(BatchJobTest, ProtectedOutputsFailAloneAndStayUntouched)
{
    // place builds the obstacle at the output path that it is given, and reason is the exact text
    // that must follow that path in the log.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> place;
        const char* reason;
    };
    const Case cases[] = {
        {"folder", [](const fs::path& p) { fs::create_directories(p / "keep"); }, "Is a directory"},
        {"readonly",
            [](const fs::path& p) {
                writeAll(p, {'k', 'e', 'e', 'p'});
                // Permissions change after the write, because a read-only file could not be opened
                // for writing. Replacing a file by rename needs write access to its folder and not
                // to the file, so the mode alone would not protect it.
                fs::permissions(
                    p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            },
            "the file is read-only (mode 0444), so it was left as it is"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
            "is not a regular file, so it was left as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = dir.path() / c.name;
        fs::create_directories(root);
        writeJpeg(root / "a.jpg", false, 1);
        writeJpeg(root / "b.jpg", false, 2);
        const fs::path blocked = root / "a_Pm.jpg";
        c.place(blocked);
        // Taken without following links, to be compared with the type and permissions after the
        // run.
        const fs::file_status before = fs::symlink_status(blocked);
        RecordingListener listener;
        // The rule that would replace any file there: the protection holds even so.
        BatchOptions options;
        options.ifExists = BatchIfExists::ReplaceAny;
        BatchSummary summary
            = BatchJob(options, {(root / "a.jpg").string(), (root / "b.jpg").string()}, listener)
                  .run();
        EXPECT_EQ(summary.failed, 1);
        EXPECT_EQ(summary.converted, 1);
        ASSERT_EQ(listener.lines.size(), 7u);
        // The line starts with the source's name but the reason gives the full path of the output,
        // since that is the file the user has to deal with.
        EXPECT_EQ(listener.lines[1],
            "a.jpg....Error: " + blocked.string() + ": " + std::string(c.reason));
        EXPECT_EQ(listener.lines[3], "b_Pm.jpg....Make");
        EXPECT_EQ(listener.lines[5], "전체 2개 중 1개 변환, 1개 실패, 0개 건너뜀");
        EXPECT_EQ(fs::symlink_status(blocked).type(), before.type());
        EXPECT_EQ(fs::symlink_status(blocked).permissions(), before.permissions());
        // Content is read back only from a regular file; reading the FIFO here would block the
        // test.
        if (fs::is_regular_file(blocked)) {
            EXPECT_EQ(readAll(blocked), (std::vector<uint8_t> {'k', 'e', 'e', 'p'}));
        }
        for (const auto& entry : fs::directory_iterator(root))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

// A link in the output's place is never followed: the file it leads to (which might be
// anything, anywhere) is never written through it. The default rule keeps the link (it is no
// output of this program) and numbers the output; replace-any replaces the link itself.
TEST_F(BatchJobTest, ALinkInTheOutputsPlaceIsReplacedNotFollowed)
{
    for (BatchIfExists rule : {BatchIfExists::Overwrite, BatchIfExists::ReplaceAny}) {
        SCOPED_TRACE(static_cast<int>(rule));
        // A new folder for each rule, so the link and the outputs of one rule cannot influence the
        // next.
        test::TempDir folder;
        const fs::path root = folder.path();
        writeJpeg(root / "a.jpg", false, 1);
        fs::create_directories(root / "elsewhere");
        writeAll(root / "elsewhere" / "precious", {'p'});
        fs::create_symlink(root / "elsewhere" / "precious", root / "a_Pm.jpg");
        RecordingListener listener;
        BatchOptions options;
        options.ifExists = rule;
        BatchSummary summary = BatchJob(options, {(root / "a.jpg").string()}, listener).run();
        EXPECT_EQ(summary.converted, 1);
        EXPECT_EQ(readAll(root / "elsewhere" / "precious"), (std::vector<uint8_t> {'p'}));
        const bool replaced = rule == BatchIfExists::ReplaceAny;
        EXPECT_EQ(fs::is_symlink(root / "a_Pm.jpg"), !replaced);
        // Overwrite leaves the link and writes a_Pm-2.jpg beside it, while ReplaceAny puts a real
        // file at a_Pm.jpg.
        const fs::path output = root / (replaced ? "a_Pm.jpg" : "a_Pm-2.jpg");
        // Takes the status of the entry itself. Asking by path would follow a link and call it a
        // regular file whenever its target is one.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
        TImageIO result;
        EXPECT_TRUE(result.LoadFromFile(output.string())) << result.LastError();
    }
}

TEST_F(BatchJobTest, AnUnwritableFolderFailsEveryFileWithItsReason)
{
    fs::path root = dir.path();
    writeJpeg(root / "a.jpg", false, 1);
    writeAll(root / "not_a_folder", {'x'});
    BatchOptions options;
    options.folder = BatchFolder::UserFolder;
    // The path is absolute, so the options are accepted and the trouble appears only when a file
    // needs the folder. The run then reports a failed file, unlike the refusal of a relative
    // folder, which ends the run with an error.
    options.userFolder = (root / "not_a_folder").string();
    RecordingListener listener;
    BatchSummary summary = BatchJob(options, {(root / "a.jpg").string()}, listener).run();
    EXPECT_EQ(summary.failed, 1);
    ASSERT_GE(listener.lines.size(), 2u);
    EXPECT_TRUE(listener.lines[1].starts_with("a.jpg....Error: ")) << listener.lines[1];
    EXPECT_EQ(readAll(root / "not_a_folder"), (std::vector<uint8_t> {'x'}));
}

TEST_F(BatchJobTest, AnEmptyOrRelativeOutputFolderIsRefusedBeforeAnyFile)
{
    fs::path root = dir.path();
    writeJpeg(root / "a.jpg", false, 1);
    // Empty, blank and relative paths are refused as a whole: the source is counted as skipped,
    // not failed, nothing is logged and the message is in the summary.
    for (const char* folder : {"", "  ", "relative/folder"}) {
        SCOPED_TRACE(folder);
        BatchOptions options;
        options.folder = BatchFolder::UserFolder;
        options.userFolder = folder;
        RecordingListener listener;
        BatchSummary summary = BatchJob(options, {(root / "a.jpg").string()}, listener).run();
        EXPECT_TRUE(summary.endedWithError);
        EXPECT_FALSE(summary.errorMessage.empty());
        EXPECT_EQ(summary.skipped, 1);
        EXPECT_TRUE(listener.lines.empty());
    }
    // The relative path must not have been created beside the source either.
    EXPECT_FALSE(fs::exists(root / "relative"));
}

// What a killed run left behind goes at the next run into that folder; a temporary that a
// living writer holds, or that is recent, and files of other names stay.
TEST_F(BatchJobTest, TheNextRunRemovesTemporariesThatAKilledRunLeft)
{
    fs::path root = dir.path();
    writeJpeg(root / "a.jpg", false, 1);
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(2);
    // The name that marks a temporary is a dot, the output's name, ".pelmora-", sixteen hex digits
    // and ".tmp". This file matches, is two hours old and is locked by nobody, so it alone may be
    // removed.
    const fs::path stale = root / ".a_Pm.jpg.pelmora-0123456789abcdef.tmp";
    writeAll(stale, std::vector<uint8_t>(1000, 7));
    fs::last_write_time(stale, past);
    // Given the same old date as the stale file, so that the lock is the only thing that protects
    // it. The descriptor stays open until the checks are done, because closing it would release
    // the lock.
    LockedTemporary held = CreateLockedTemporary((root / "b_Pm.jpg").string());
    fs::last_write_time(held.path, past);
    const fs::path newer = root / ".c_Pm.jpg.pelmora-fedcba9876543210.tmp";
    writeAll(newer, {1});
    // A date in the future must not count as old, as it could if the age were computed without
    // regard to its sign.
    fs::last_write_time(newer, fs::file_time_type::clock::now() + std::chrono::hours(1));
    // Unlocked but only a minute old: another run may be creating it and not have locked it yet.
    const fs::path recent = root / ".d_Pm.jpg.pelmora-00000000000000aa.tmp";
    writeAll(recent, {1});
    fs::last_write_time(recent, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    // Old and unlocked, but with one digit where sixteen are expected, so it is not taken for a
    // temporary.
    const fs::path otherName = root / ".a_Pm.jpg.pelmora-1.tmp";
    writeAll(otherName, {1});
    fs::last_write_time(otherName, past);
    RecordingListener listener;
    BatchJob(BatchOptions {}, {(root / "a.jpg").string()}, listener).run();
    ASSERT_FALSE(listener.lines.empty());
    // The clean-up is logged before the first file's lines, and the count of 1 shows that the
    // other four candidates were passed over.
    EXPECT_EQ(listener.lines[0],
        root.string() + ": removed 1 temporary file(s) left by an interrupted run");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(held.path));
    EXPECT_TRUE(fs::exists(newer));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::exists(otherName));
    ::close(held.fd);
}

TEST_F(BatchJobTest, ASourceNameNearTheFileSystemsLimitConverts)
{
    std::string base;
    // The character takes three bytes in UTF-8, so the loop stops at 222. With "_Pm.jpg" the
    // output name has 229 bytes and fits the usual limit of 255, but the full temporary name would
    // add 30 more and reach 259. The temporary therefore cannot carry the whole output name.
    while (base.size() < 220)
        base += "사";
    const fs::path source = dir.path() / (base + ".jpg");
    writeJpeg(source, false, 1);
    RecordingListener listener;
    BatchSummary summary = BatchJob(BatchOptions {}, {source.string()}, listener).run();
    EXPECT_EQ(summary.converted, 1) << (listener.lines.size() > 1 ? listener.lines[1] : "");
    EXPECT_TRUE(fs::exists(dir.path() / (base + "_Pm.jpg")));
}

TEST_F(BatchJobTest, AFaxCompressionForAColourPictureIsNamedInTheLog)
{
    fs::path root = dir.path();
    writeJpeg(root / "a.jpg", false, 1);
    BatchOptions options;
    options.format = BatchFormat::Tiff;
    // This coding stores one bit per pixel and cannot hold a colour picture. The job writes the
    // file uncompressed instead of failing it, and the Make line has to say so because the result
    // differs from what was asked.
    options.tiffCompressionIndex = 4; // G4FAX
    RecordingListener listener;
    BatchJob(options, {(root / "a.jpg").string()}, listener).run();
    ASSERT_GE(listener.lines.size(), 2u);
    EXPECT_EQ(listener.lines[1],
        "a_Pm.tif....Make (G4FAX codes black-and-white pictures only; this colour picture was "
        "written uncompressed)");
    TImageIO result;
    ASSERT_TRUE(result.LoadFromFile((root / "a_Pm.tif").string())) << result.LastError();
    EXPECT_EQ(static_cast<int>(result.Params().TIFF_COMPRESSION), 0);

    // The second run goes to the same folder. That its line names a_Pm.tif without a number also
    // shows that the first output was replaced.
    options.tiffCompressionIndex = 5; // LZW: nothing to say
    RecordingListener lzw;
    BatchJob(options, {(root / "a.jpg").string()}, lzw).run();
    ASSERT_GE(lzw.lines.size(), 2u);
    EXPECT_EQ(lzw.lines[1], "a_Pm.tif....Make");
}

// Large files wait for each other instead of running at once; the files come out as a
// one-worker run writes them.
TEST_F(BatchJobTest, WorkersThatShareASmallMemoryBudgetWaitAndWriteTheSameFiles)
{
    ASSERT_TRUE(rawAvailable);
    std::vector<std::vector<uint8_t>> outputs[2];
    for (unsigned jobs : {1u, 2u}) {
        MixedFolder folder(dir.path() / std::to_string(jobs));
        BatchOptions options;
        options.jobs = jobs;
        // One byte is less than any picture needs, so the two workers have to take turns; a file
        // larger than the whole budget must still run, alone. Zero leaves the limit to the job,
        // which then reports one above the largest estimate.
        options.memoryLimit = jobs == 2 ? 1 : 0;
        RecordingListener listener;
        BatchSummary summary = BatchJob(options, folder.sources, listener).run();
        EXPECT_EQ(summary.converted, 6);
        uint64_t largest = 0;
        // Estimated with the run's own options, since the output format and depth influence the
        // figure.
        for (const std::string& source : folder.sources)
            largest = std::max(largest, estimateBatchFileBytes(source, options));
        EXPECT_GT(largest, 0u);
        if (jobs == 2) {
            EXPECT_EQ(summary.memoryLimit, 1u);
            // The peak equals the largest single estimate only if no two files held memory
            // together; an overlap with that file would add the other's share.
            EXPECT_EQ(summary.memoryPeak, largest) << "two files were converted at once";
        } else {
            EXPECT_GT(summary.memoryLimit, largest);
        }
        // Outputs lie beside the sources here, so they are picked out by the suffix, which no
        // source of the mixed folder has in its name.
        for (const auto& entry : fs::directory_iterator(dir.path() / std::to_string(jobs)))
            if (entry.path().filename().string().find("_Pm") != std::string::npos)
                outputs[jobs - 1].push_back(readAll(entry.path()));
    }
    // A directory lists its entries in no fixed order, so both sets are sorted by content before
    // they are compared.
    std::sort(outputs[0].begin(), outputs[0].end());
    std::sort(outputs[1].begin(), outputs[1].end());
    EXPECT_EQ(outputs[0].size(), 6u);
    EXPECT_EQ(outputs[0], outputs[1]);
}

// A 16-bit TIFF run holds every picture at twice the size, and its files wait for twice the
// room; formats and compressions that write 8 bits do not.
TEST_F(BatchJobTest, TheMemoryEstimateFollowsTheOutputsDepth)
{
    const fs::path source = dir.path() / "s.tif";
    writeAll(
        source, test::buildRgbTiff(test::renderScene(test::standardScene(), 400, 300), 400, 300));
    BatchOptions eight;
    const uint64_t base = estimateBatchFileBytes(source.string(), eight);
    // The decoded picture alone takes 400 * 300 * 3 = 360000 bytes, so an estimate below that
    // would let too many files run together.
    EXPECT_GE(base, uint64_t(400) * 300 * 3);
    struct Case {
        BatchFormat format;
        int depth;
        int compression; // 0 UNCOMPRESSED, 4 G4FAX (1-bit), 10 DEFLATE
        uint64_t factor;
    };
    // Depth 16 doubles the figure only where 16 bits are really written: TIFF uncompressed or with
    // DEFLATE. G4FAX and JPEG ignore the requested depth and keep the factor 1.
    for (const Case& c : {Case {BatchFormat::Tiff, 16, 0, 2}, Case {BatchFormat::Tiff, 16, 10, 2},
             Case {BatchFormat::Tiff, 16, 4, 1}, Case {BatchFormat::Jpeg, 16, 0, 1},
             Case {BatchFormat::Tiff, 8, 0, 1}}) {
        BatchOptions options;
        options.format = c.format;
        options.tiffDepth = c.depth;
        options.tiffCompressionIndex = c.compression;
        EXPECT_EQ(estimateBatchFileBytes(source.string(), options), base * c.factor)
            << c.depth << " bits, compression " << c.compression;
    }
    // A source that cannot be read is estimated at 0, so it asks for no room and does not wait for
    // memory.
    EXPECT_EQ(estimateBatchFileBytes((dir.path() / "missing.tif").string(), eight), 0u);
}

// A stop that abandons the files in progress: nothing half-written stays, and every file is
// counted once.
TEST_F(BatchJobTest, AStopThatAbandonsFilesInProgressLeavesNothingBehind)
{
    fs::path root = dir.path();
    std::vector<std::string> sources;
    for (int i = 0; i < 6; ++i) {
        const fs::path p = root / ("s" + std::to_string(i) + ".tif");
        writeAll(
            p, test::buildRgbTiff(test::renderScene(test::standardScene(), 400, 300), 400, 300));
        sources.push_back(p.string());
    }
    // Requests the stop from inside the job's own callback, at the first Make line, so at least
    // one file is finished and others may be under way. requestStop must therefore work while the
    // job is calling its listener, and repeated calls must do no harm.
    class StoppingListener final : public BatchListener {
    public:
        void logLine(const std::string& line) override
        {
            lines.push_back(line);
            // A Make line with a note in brackets would not match, but these sources have distinct
            // names and a folder without earlier outputs, so their lines end here.
            if (job != nullptr && line.ends_with("....Make"))
                job->requestStop(true);
        }
        void stepProgress(int) override { }
        void filesDone(int, int) override { }
        void fileReported(const BatchFileReport& report) override { reports.push_back(report); }
        BatchJob* job = nullptr;
        std::vector<std::string> lines;
        std::vector<BatchFileReport> reports;
    } listener;
    BatchOptions options;
    options.jobs = 2;
    BatchJob job(options, sources, listener);
    // The listener has to exist before the job that takes it, so the pointer back is set
    // afterwards. It must be set before run(), or no stop would be requested.
    listener.job = &job;
    BatchSummary summary = job.run();
    EXPECT_TRUE(summary.stopped);
    EXPECT_GE(summary.converted, 1);
    // Abandoned files count as skipped and not as failed, so converted and skipped together must
    // make up all six.
    EXPECT_EQ(summary.failed, 0);
    EXPECT_EQ(summary.converted + summary.skipped, 6);
    ASSERT_GE(listener.lines.size(), 4u);
    // After a stop the log closes with four lines: the stop notice is the first of them and the
    // totals are the third.
    EXPECT_EQ(listener.lines[listener.lines.size() - 4], BatchJob::kStoppedLine);
    EXPECT_EQ(listener.lines[listener.lines.size() - 2], BatchJob::summaryLine(summary));
    int outputs = 0;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with(".")) << name;
        if (name.find("_Pm") == std::string::npos)
            continue;
        ++outputs;
        TImageIO result;
        // Loading each output in full shows that an abandoned file did not leave a cut-off picture
        // under a final name.
        EXPECT_TRUE(result.LoadFromFile(entry.path().string())) << result.LastError();
    }
    // The count on disk must match the summary, so a file reported as skipped has left no output.
    EXPECT_EQ(outputs, summary.converted);
    // Every source is reported once, in list order, as the counts have it.
    ASSERT_EQ(listener.reports.size(), sources.size());
    int converted = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const BatchFileReport& report = listener.reports[i];
        EXPECT_EQ(report.source, sources[i]);
        EXPECT_NE(report.status, BatchFileStatus::Failed) << report.source;
        if (report.status == BatchFileStatus::Converted)
            ++converted;
        else
            EXPECT_FALSE(report.reason.empty()) << report.source;
    }
    EXPECT_EQ(converted, summary.converted);
}

} // namespace
