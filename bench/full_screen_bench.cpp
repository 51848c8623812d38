// Full screen as a photographer culls with it: 300 RAW files of 24 MP (6000 x 4000), each with
// the camera's full-size JPEG preview, stepped through with the Right key at a steady pace.
// Reports the time from each key press to the new picture painted (median, 95th percentile,
// worst), with the pictures around made ahead (3 each way, the default) and without, and the
// memory the view's pictures and the process held.
//
// Target: p95 <= 30 ms with pre-loading on a 2-core machine, at the pace given (default one key
// every 400 ms, a brisk cull; `--pace MS` to change it, `--count N` for fewer files). Runs on
// Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise; the view is 1920 x 1080. The
// files are hard links to one DNG, so the folder costs no disk space and the page cache holds
// it either way: the figures are decoding and painting, not the disk.

#include "app/full_screen_view.h"
#include "app/pelmora_application.h"
#include "app/screen_picture_cache.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

QStringList makeShoot(const std::filesystem::path& folder, int count)
{
    using namespace pelmora::test;
    std::filesystem::create_directories(folder);
    DngSpec raw = standardScene(6000, 4000);
    raw.previewWidth = 6000;
    raw.previewHeight = 4000;
    const std::filesystem::path first = folder / "RAW_1000.DNG";
    writeBytes(first, buildDng(raw));
    QStringList paths {QString::fromStdString(first.string())};
    for (int i = 1; i < count; ++i) {
        const auto link = folder / ("RAW_" + std::to_string(1000 + i) + ".DNG");
        std::filesystem::create_hard_link(first, link);
        paths.append(QString::fromStdString(link.string()));
    }
    return paths;
}

double peakMb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        double kb = 0;
        if (key == "VmHWM:" && status >> kb)
            return kb / 1024;
    }
    return 0;
}

// Turns the event loop for `ms` milliseconds (the photographer looking at the picture).
void dwell(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

void run(const QStringList& pictures, int eachWay, int paceMs)
{
    FullScreenView view(pictures, 0);
    view.setPreload(eachWay, qint64(512) << 20);
    view.resize(1920, 1080);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return;
    while (view.awaitingPaint())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    dwell(paceMs);
    qint64 mostHeld = 0;
    for (int i = 1; i < view.pictureCount(); ++i) {
        QTest::keyClick(&view, Qt::Key_Right);
        while (view.awaitingPaint())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        dwell(paceMs);
        mostHeld = std::max(mostHeld, view.cache().bytesHeld());
    }
    // The first entry is the opening, not a step.
    std::vector<double> steps(view.stepLatencies().begin() + 1, view.stepLatencies().end());
    std::printf("full screen, %d pictures, pre-loading %d each way, one key every %d ms: key to "
                "paint median %.1f ms, p95 %.1f ms, worst %.1f ms; pictures held at most %.0f MB, "
                "process peak %.0f MB\n",
        int(pictures.size()), eachWay, paceMs, percentile(steps, 0.5), percentile(steps, 0.95),
        percentile(steps, 1.0), double(mostHeld) / (1 << 20), peakMb());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int count = 300;
    int pace = 400;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0)
            count = std::max(2, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--pace") == 0)
            pace = std::max(0, std::atoi(argv[i + 1]));
    }
    PelmoraApplication app(argc, argv);
    if (!pelmora::IERegisterExtIOPlugin("rawlib").loaded) {
        std::fprintf(stderr, "rawlib.so not found beside the program\n");
        return 1;
    }
    pelmora::test::TempDir dir;
    const QStringList pictures = makeShoot(dir / "shoot", count);
    run(pictures, 3, pace);
    run(pictures, 0, pace);
    return 0;
}
