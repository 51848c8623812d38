// The thumbnail grid on a folder of 500 RAW files with embedded previews and 500 JPEGs: how long
// until the first screenful of thumbnails is painted after a refresh, and the longest time the
// user interface went without handling events while the rest loaded (the grid scrolled page by
// page to the end, as a user browsing would).
//
// Targets: first screenful within 1 s, no event-loop gap above 50 ms. Runs on Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise.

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

#include <cstdio>
#include <fstream>

namespace {

constexpr int kRawFiles = 500;
constexpr int kJpegFiles = 500;

void makeFolder(const std::filesystem::path& folder)
{
    using namespace pelmora::test;
    DngSpec raw = standardScene(1200, 800);
    raw.previewWidth = 1200;
    raw.previewHeight = 800;
    const std::vector<uint8_t> dng = buildDng(raw);
    const std::vector<uint8_t> jpeg = encodeJpeg(renderScene(raw, 3000, 2000), 3000, 2000, 90);
    for (int i = 0; i < kRawFiles; ++i) {
        std::ofstream(folder / ("RAW_" + std::to_string(1000 + i) + ".DNG"), std::ios::binary)
            .write(reinterpret_cast<const char*>(dng.data()),
                static_cast<std::streamsize>(dng.size()));
    }
    for (int i = 0; i < kJpegFiles; ++i) {
        std::ofstream(folder / ("JPG_" + std::to_string(1000 + i) + ".JPG"), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()),
                static_cast<std::streamsize>(jpeg.size()));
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PelmoraApplication app(argc, argv);
    pelmora::test::TempDir dir;
    const std::filesystem::path folder = dir / "photos";
    std::filesystem::create_directory(folder);
    makeFolder(folder);

    TFmainSetup setup;
    setup.settingsFile = dir / "pelmora.ini";
    TFmain window(setup);
    window.resize(1400, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    ThumbnailGrid& grid = *window.ImageMView1;

    GapMonitor gaps;
    gaps.start();
    QElapsedTimer clock;
    clock.start();
    window.DirTreeView->SetPath(QString::fromStdString(folder.string()));
    window.DirTreeViewDblClick();
    const double refresh = clock.nsecsElapsed() / 1e6;
    const double firstScreen = waitForScreen(grid, clock);
    const double firstGap = gaps.longestMs();

    QScrollBar* bar = grid.verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        waitForScreen(grid, clock);
    }
    const double all = clock.nsecsElapsed() / 1e6;
    std::printf("thumbnail grid, %d DNG (1200x800, embedded preview) + %d JPEG (3000x2000), "
                "window 1400x900, %d entries listed\n",
        kRawFiles, kJpegFiles, grid.ImageCount());
    std::printf("  refresh handler (lists the folder):    %8.1f ms\n", refresh);
    std::printf(
        "  first screenful painted after refresh: %8.1f ms   (target < 1000 ms)\n", firstScreen);
    std::printf("  longest event-loop gap, first screen:  %8.1f ms   (target < 50 ms)\n", firstGap);
    std::printf(
        "  longest event-loop gap, whole run:     %8.1f ms   (target < 50 ms)\n", gaps.longestMs());
    std::printf("  every thumbnail loaded (scrolled to the end): %8.1f ms\n", all);
    return 0;
}
