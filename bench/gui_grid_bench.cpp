// The thumbnail grid of the Qt program, as a photographer browses with it.
//
// 1. A folder of 500 RAW files with embedded previews and 500 JPEGs: how long until the first
//    screenful of thumbnails is painted after a refresh, and the longest time the user
//    interface went without handling events while the rest loaded (the grid scrolled page by
//    page to the end).
// 2. A folder of 5 000 files (2 500 of each): scrolled to the end and back a page per frame
//    without waiting for thumbnails, as a dragged scroll bar does, then the ends waited for.
//    Reports the longest and the 95th-percentile frame (scroll, then paint), the thumbnails
//    held and the process's memory at each end.
//
// Targets: first screenful within 1 s; no event-loop gap above 50 ms; no frame above 100 ms;
// thumbnails held bounded by a few screens, not by the folder. Runs on Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise. The files are hard links to one DNG and one
// JPEG, so that the folders cost no disk space; the page cache holds them either way.

#include "app/folder_tree.h"
#include "app/main_window.h"
#include "app/pelmora_application.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// `count` files of each kind, RAW_1000.DNG ... and JPG_1000.JPG ..., sorted alternately.
void makeFolder(const std::filesystem::path& folder, int count)
{
    using namespace pelmora::test;
    std::filesystem::create_directories(folder);
    DngSpec raw = standardScene(1200, 800);
    raw.previewWidth = 1200;
    raw.previewHeight = 800;
    const std::filesystem::path dng = folder / "RAW_1000.DNG";
    const std::filesystem::path jpg = folder / "JPG_1000.JPG";
    writeBytes(dng, buildDng(raw));
    writeBytes(jpg, encodeJpeg(renderScene(raw, 3000, 2000), 3000, 2000, 90));
    for (int i = 1; i < count; ++i) {
        const std::string number = std::to_string(1000 + i);
        std::filesystem::create_hard_link(dng, folder / ("RAW_" + number + ".DNG"));
        std::filesystem::create_hard_link(jpg, folder / ("JPG_" + number + ".JPG"));
    }
}

// Records the longest gap between two turns of the event loop.
class GapMonitor {
public:
    GapMonitor()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return m_longest / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The entries in view, from the grid's fixed cell size (entries run left to right, row by row),
// so that checking costs the same whatever the folder's size.
bool visibleLoaded(ThumbnailGrid& grid)
{
    ThumbnailModel* model = grid.thumbnailModel();
    const QSize cell = grid.gridSize();
    const int columns = std::max(1, grid.viewport()->width() / cell.width());
    const int top = grid.verticalScrollBar()->value() / cell.height();
    const int bottom
        = (grid.verticalScrollBar()->value() + grid.viewport()->height()) / cell.height();
    const int last = std::min(model->rowCount() - 1, (bottom + 1) * columns - 1);
    for (int row = top * columns; row <= last; ++row) {
        if (model->thumbnail(row) == nullptr)
            return false;
    }
    return last >= 0;
}

// Turns the event loop until the entries in view have their thumbnails; answers the time taken.
double waitForScreen(ThumbnailGrid& grid, const QElapsedTimer& since)
{
    while (!visibleLoaded(grid))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(); // the paint that shows them
    return since.nsecsElapsed() / 1e6;
}

// Resident and peak memory of the process, in MB (Linux).
std::pair<double, double> memoryMb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    double rss = 0;
    double peak = 0;
    while (status >> key) {
        double kb = 0;
        if (key == "VmRSS:" && status >> kb)
            rss = kb / 1024;
        else if (key == "VmHWM:" && status >> kb)
            peak = kb / 1024;
    }
    return {rss, peak};
}

void openFolder(TFmain& window, const std::filesystem::path& folder)
{
    window.DirTreeView->SetPath(QString::fromStdString(folder.string()));
    window.DirTreeViewDblClick();
}

void firstScreenBench(TFmain& window, const std::filesystem::path& folder)
{
    ThumbnailGrid& grid = *window.ImageMView1;
    GapMonitor gaps;
    gaps.start();
    QElapsedTimer clock;
    clock.start();
    openFolder(window, folder);
    const double refresh = clock.nsecsElapsed() / 1e6;
    const double firstScreen = waitForScreen(grid, clock);
    const double firstGap = gaps.longestMs();

    QScrollBar* bar = grid.verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        waitForScreen(grid, clock);
    }
    const double all = clock.nsecsElapsed() / 1e6;
    gaps.stop();
    std::printf("thumbnail grid, 500 DNG (1200x800, embedded preview) + 500 JPEG (3000x2000), "
                "window 1400x900, %d entries listed\n",
        grid.ImageCount());
    std::printf("  refresh handler (lists the folder):    %8.1f ms\n", refresh);
    std::printf(
        "  first screenful painted after refresh: %8.1f ms   (target < 1000 ms)\n", firstScreen);
    std::printf("  longest event-loop gap, first screen:  %8.1f ms   (target < 50 ms)\n", firstGap);
    std::printf(
        "  longest event-loop gap, whole run:     %8.1f ms   (target < 50 ms)\n", gaps.longestMs());
    std::printf("  every thumbnail loaded (scrolled to the end): %8.1f ms\n", all);
}

// The user-interface thread's own processor time: on a shared, busy machine the wall clock
// also counts the time other processes had the processor.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Spread {
    double longest = 0;
    double p95 = 0;
};

Spread spread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values.back(), values[std::min(values.size() - 1, values.size() * 95 / 100)]};
}

struct FrameTimes {
    Spread wall;
    Spread cpu;
    int frames = 0;
};

// One frame per page: the scroll, the paint it causes and the events that came meanwhile.
FrameTimes scrollThrough(ThumbnailGrid& grid, int direction)
{
    QScrollBar* bar = grid.verticalScrollBar();
    std::vector<double> wall;
    std::vector<double> cpu;
    QElapsedTimer clock;
    for (;;) {
        const int next = std::clamp(bar->value() + direction * bar->pageStep(), 0, bar->maximum());
        if (next == bar->value())
            break;
        clock.start();
        const double cpuStart = threadCpuMs();
        bar->setValue(next);
        grid.viewport()->repaint();
        QCoreApplication::processEvents();
        wall.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    return {spread(wall), spread(cpu), static_cast<int>(wall.size())};
}

void printFrames(const char* what, const FrameTimes& t)
{
    std::printf("  %-38s longest %6.1f ms, 95%% %6.1f ms wall; longest %5.1f ms, 95%% %5.1f ms "
                "CPU; %d frames   (target < 100 ms)\n",
        what, t.wall.longest, t.wall.p95, t.cpu.longest, t.cpu.p95, t.frames);
}

void largeFolderBench(TFmain& window, const std::filesystem::path& folder, int files)
{
    ThumbnailGrid& grid = *window.ImageMView1;
    ThumbnailModel& model = *grid.thumbnailModel();
    QElapsedTimer clock;
    clock.start();
    openFolder(window, folder);
    const double firstScreen = waitForScreen(grid, clock);
    QScrollBar* bar = grid.verticalScrollBar();
    // The batched layout grows the scroll range for a moment after the fill.
    while (bar->maximum() < (grid.ImageCount() / 10) * grid.gridSize().height())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int screen = model.cachedCount();
    const auto [rssTop, peakTop] = memoryMb();

    const FrameTimes down = scrollThrough(grid, 1);
    waitForScreen(grid, clock);
    const int heldAtEnd = model.cachedCount();
    const auto [rssEnd, peakEnd] = memoryMb();
    const FrameTimes up = scrollThrough(grid, -1);
    waitForScreen(grid, clock);
    const int heldBack = model.cachedCount();
    const auto [rssBack, peakBack] = memoryMb();

    const double thumbKb = 150.0 * 100 * 4 / 1024;
    std::printf("\nthumbnail grid, %d files (half DNG, half JPEG), window 1400x900, %d listed\n",
        files, grid.ImageCount());
    std::printf("  first screenful painted after refresh: %8.1f ms   (%d thumbnails)\n",
        firstScreen, screen);
    printFrames("scroll to the end, a page per frame:", down);
    printFrames("scroll back to the top:", up);
    std::printf("  thumbnails held: top %d, end %d, back at top %d   (all %d would be ~%.0f MB)\n",
        screen, heldAtEnd, heldBack, grid.ImageCount(), grid.ImageCount() * thumbKb / 1024);
    std::printf("  process memory (resident / peak):  top %.0f / %.0f MB, end %.0f / %.0f MB, "
                "back %.0f / %.0f MB\n",
        rssTop, peakTop, rssEnd, peakEnd, rssBack, peakBack);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PelmoraApplication app(argc, argv);
    pelmora::test::TempDir dir;
    makeFolder(dir / "photos", 500);
    constexpr int kLargeFolder = 5000;
    makeFolder(dir / "large", kLargeFolder / 2);

    TFmainSetup setup;
    setup.settingsFile = dir / "pelmora.ini";
    TFmain window(setup);
    window.resize(1400, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    firstScreenBench(window, dir / "photos");
    largeFolderBench(window, dir / "large", kLargeFolder);
    return 0;
}
