#include "convert/batch_job.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_io.h"
#include "metadata/io_params_keys.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

using namespace pelmora;
namespace fs = std::filesystem;

namespace {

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

void writeJpeg(const fs::path& path, bool progressive, uint8_t tint)
{
    TImageIO io;
    io.Bitmap().Allocate(40, 30, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            io.Bitmap().SetPixelRGB(x, y, CreateRGB(uint8_t(x * 6), uint8_t(y * 8), tint));
    io.Params().JPEG_PROGRESSIVE = progressive;
    io.Params().JPEG_QUALITY = 90;
    io.SaveToFileJpeg(path.string());
}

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
            writeAll(p, {0xFF, 0xD8, 0xFF, 0xE0, 0, 2});
        });
        add(root / "f_same.tif", [](const fs::path& p) {
            writeAll(
                p, test::buildRgbTiff(test::renderScene(test::standardScene(), 16, 16), 16, 16));
        });
        add(root / "f_same.jpg", [](const fs::path& p) { writeJpeg(p, false, 99); });
    }
    template <class Make> void add(const fs::path& path, Make make)
    {
        make(path);
        sources.push_back(path.string());
    }
    std::vector<std::string> sources;
};

class BatchJobTest : public ::testing::Test {
protected:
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
        MixedFolder folder(dir.path() / std::to_string(jobs));
        BatchOptions options;
        options.jobs = jobs;
        options.folder = BatchFolder::OutputSubfolder;
        options.copyright = "© Kim";
        options.title = "제목";
        RecordingListener listener;
        BatchSummary summary = BatchJob(options, folder.sources, listener).run();
        EXPECT_EQ(summary.converted, 6);
        EXPECT_EQ(summary.failed, 1);
        EXPECT_FALSE(summary.endedWithError);
        EXPECT_EQ(listener.lastDone, 7);
        logs[jobs - 1] = listener.lines;
        // Every file is announced once when its work begins, before the log names it.
        ASSERT_EQ(listener.started.size(), 7u);
        std::vector<bool> seen(7);
        for (const auto& start : listener.started) {
            ASSERT_LT(start.index, 7u);
            EXPECT_FALSE(seen[start.index]) << start.index;
            seen[start.index] = true;
            const std::string name = fs::path(folder.sources[start.index]).filename().string();
            EXPECT_EQ(start.nameAndTotal, name + "/7");
            const auto loading
                = std::find(listener.lines.begin(), listener.lines.end(), name + "....Loading");
            EXPECT_LE(start.logLinesBefore,
                static_cast<size_t>(std::distance(listener.lines.begin(), loading)))
                << name;
        }
        fs::path out = dir.path() / std::to_string(jobs) / "output";
        for (const char* name :
            {"a_raw_Pm.jpg", "b_base_Pm.jpg", "c_tiff_Pm.jpg", "d_prog_Pm.jpg", "f_same_Pm.jpg"})
            outputs[jobs - 1].push_back(readAll(out / name));
        EXPECT_FALSE(fs::exists(out / "e_broken_Pm.jpg"));
        // The carried JPEG mode: progressive at the start, baseline after b, progressive after d,
        // baseline again from the last source on.
        EXPECT_TRUE(isProgressive(out / "a_raw_Pm.jpg"));
        EXPECT_FALSE(isProgressive(out / "c_tiff_Pm.jpg"));
        EXPECT_TRUE(isProgressive(out / "d_prog_Pm.jpg"));
        EXPECT_FALSE(isProgressive(out / "f_same_Pm.jpg"));
        size_t leftovers = 0;
        for (const auto& entry : fs::directory_iterator(out))
            leftovers += entry.path().filename().string().starts_with(".");
        EXPECT_EQ(leftovers, 0u) << "no temporary file may stay behind";
    }
    EXPECT_EQ(logs[0], logs[1]);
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
    ASSERT_GE(logs[0].size(), expected.size() + 8);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(logs[0][i], expected[i]);
    EXPECT_TRUE(logs[0][9].starts_with("e_broken.jpg....Error: ")) << logs[0][9];
    EXPECT_EQ(logs[0][10], "f_same.tif....Loading");
    EXPECT_EQ(logs[0][12], "f_same.jpg....Loading");
    EXPECT_EQ(logs[0][13], "output/f_same_Pm.jpg....Make");
    EXPECT_EQ(logs[0][14], "");
    EXPECT_EQ(logs[0][15], BatchJob::kCompletedLine);
    EXPECT_EQ(logs[0][16], "");
}

TEST_F(BatchJobTest, TheLaterOfTwoCollidingSourcesWins)
{
    fs::path root = dir.path();
    writeJpeg(root / "x.jpg", false, 10);
    writeAll(root / "x.tif", test::buildRgbTiff(std::vector<uint8_t>(8 * 8 * 3, 250), 8, 8));
    BatchOptions options;
    options.jobs = 2;
    RecordingListener listener;
    BatchJob(options, {(root / "x.jpg").string(), (root / "x.tif").string()}, listener).run();
    TImageIO result;
    ASSERT_TRUE(result.LoadFromFile((root / "x_Pm.jpg").string())) << result.LastError();
    EXPECT_EQ(result.Bitmap().Width(), 8) << "the TIFF came second and must have replaced the JPEG";
}

TEST_F(BatchJobTest, UserFieldsAndSoftwareAreWrittenEvenWithoutExif)
{
    fs::path source = dir.path() / "plain.tif";
    writeAll(source, test::buildRgbTiff(std::vector<uint8_t>(4 * 4 * 3, 128), 4, 4));
    BatchOptions options;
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
    EXPECT_EQ(static_cast<int>(result.Params().TIFF_COMPRESSION), 5);
}

TEST_F(BatchJobTest, ABadSettingsValueEndsTheRunAtThatFile)
{
    fs::path root = dir.path();
    writeJpeg(root / "one.jpg", true, 1);
    writeJpeg(root / "two.jpg", true, 2);
    writeJpeg(root / "three.jpg", true, 3);
    std::ofstream(root / "two.pmz") << "[RAW Option]\nbright=lots\n";
    BatchOptions options;
    RecordingListener listener;
    BatchSummary summary = BatchJob(options,
        {(root / "one.jpg").string(), (root / "two.jpg").string(), (root / "three.jpg").string()},
        listener)
                               .run();
    EXPECT_TRUE(summary.endedWithError);
    EXPECT_NE(summary.errorMessage.find("lots"), std::string::npos) << summary.errorMessage;
    EXPECT_EQ(listener.lines,
        (std::vector<std::string> {
            "one.jpg....Loading", "one_Pm.jpg....Make", "two.jpg....Loading"}));
    EXPECT_TRUE(fs::exists(root / "one_Pm.jpg"));
    EXPECT_FALSE(fs::exists(root / "three_Pm.jpg"));
}

TEST_F(BatchJobTest, AFailedWriteIsAnErrorLineAndTheRunGoesOn)
{
    fs::path root = dir.path();
    writeJpeg(root / "a.jpg", false, 1);
    writeJpeg(root / "b.jpg", false, 2);
    // Something that is not a file already holds a's output name: it must survive untouched.
    fs::create_directories(root / "a_Pm.jpg" / "keep");
    RecordingListener listener;
    BatchSummary summary = BatchJob(
        BatchOptions {}, {(root / "a.jpg").string(), (root / "b.jpg").string()}, listener)
                               .run();
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.converted, 1);
    EXPECT_TRUE(fs::is_directory(root / "a_Pm.jpg" / "keep"));
    ASSERT_EQ(listener.lines.size(), 7u);
    EXPECT_TRUE(listener.lines[1].starts_with("a.jpg....Error: ")) << listener.lines[1];
    EXPECT_EQ(listener.lines[3], "b_Pm.jpg....Make");
    EXPECT_EQ(listener.lines[5], BatchJob::kCompletedLine);
}

TEST_F(BatchJobTest, AnUnwritableFolderFailsEveryFileWithItsReason)
{
    fs::path root = dir.path();
    writeJpeg(root / "a.jpg", false, 1);
    writeAll(root / "not_a_folder", {'x'});
    BatchOptions options;
    options.folder = BatchFolder::UserFolder;
    options.userFolder = (root / "not_a_folder").string();
    RecordingListener listener;
    BatchSummary summary = BatchJob(options, {(root / "a.jpg").string()}, listener).run();
    EXPECT_EQ(summary.failed, 1);
    ASSERT_GE(listener.lines.size(), 2u);
    EXPECT_TRUE(listener.lines[1].starts_with("a.jpg....Error: ")) << listener.lines[1];
    EXPECT_EQ(readAll(root / "not_a_folder"), (std::vector<uint8_t> {'x'}));
}

} // namespace
