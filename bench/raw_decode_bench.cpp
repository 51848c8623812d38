// RAW development through the plug-in bridge against LibRaw's own dcraw_emu on the same 24 MP
// file with the same options, and a thumbnail from the embedded preview. Prints the figures
// and the verdicts; the exit status is 0 either way so that `make bench` runs everything.
#include "core/ie_bitmap.h"
#include "core/progress_rec.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_loader.h"
#include "metadata/io_params_vals.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Best wall time of `runs`; `bestCpu` receives the best CPU time of this process (which, unlike
// the wall time, does not grow when other programs share the machine).
double bestOf(int runs, const std::function<void()>& work, double* bestCpu = nullptr)
{
    double best = 1e9;
    double cpu = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const double cpuStart = processCpuSeconds();
        work();
        cpu = std::min(cpu, processCpuSeconds() - cpuStart);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (bestCpu != nullptr)
        *bestCpu = cpu;
    return best;
}

pelmora::test::DngSpec benchScene()
{
    // 6000 x 4000 like a 24 MP camera, with a full-size embedded preview as many cameras write.
    pelmora::test::DngSpec design = pelmora::test::standardScene(6000, 4000);
    for (int i = 0; i < 40; ++i) {
        design.regions.push_back({(i * 577) % 5600, (i * 331) % 3700, 300 + i * 7, 200 + i * 5,
            {0.05 + 0.02 * (i % 40), 0.9 - 0.02 * (i % 40), 0.1 + 0.015 * (i % 50)}});
    }
    design.previewWidth = 6000;
    design.previewHeight = 4000;
    design.withExifThumbnail = false;
    return design;
}

double childrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Alternates the two programs so that a change in the machine's load hits both alike, and keeps
// the best wall and CPU time of each.
void measureDevelopment(const std::filesystem::path& file, bool& ok)
{
    using namespace pelmora;
    const std::string command = "dcraw_emu -w -q 0 -g 1.6666666667 0 -Z - "
        + test::shellQuote(file.string()) + " > /dev/null 2>&1";
    bool dcrawOk = true;
    int width = 0;
    double dcrawWall = 1e9, dcrawCpu = 1e9, oursWall = 1e9, oursCpu = 1e9;
    for (int round = 0; round < 4; ++round) {
        const double childStart = childrenCpuSeconds();
        dcrawWall = std::min(
            dcrawWall, bestOf(1, [&] { dcrawOk = std::system(command.c_str()) == 0 && dcrawOk; }));
        dcrawCpu = std::min(dcrawCpu, childrenCpuSeconds() - childStart);
        double cpu = 0;
        oursWall = std::min(oursWall,
            bestOf(
                1,
                [&] {
                    TIEBitmap bitmap;
                    TIOParamsVals params;
                    params.RAW_USECAMERAWB = true; // bilinear and 8-bit are the defaults
                    TProgressRec progress;
                    ok = IELoadFile(file.string(), bitmap, params, progress, TIEReadWhat::Image).ok
                        && ok;
                    width = bitmap.Width();
                },
                &cpu));
        oursCpu = std::min(oursCpu, cpu);
    }
    const double ratio = oursWall / dcrawWall;
    std::printf(
        "raw_decode: 24 MP DNG, bilinear, camera WB, 8-bit: bridge %.3f s, dcraw_emu %.3f s, "
        "ratio %.3f (target <= 1.05) %s; CPU bridge %.3f s, dcraw_emu %.3f s, ratio %.3f%s\n",
        oursWall, dcrawWall, ratio, ratio <= 1.05 ? "PASS" : "FAIL", oursCpu, dcrawCpu,
        oursCpu / dcrawCpu, ok && dcrawOk && width == 6000 ? "" : " (a decode failed)");
}

} // namespace

// With the argument "thumbnail" only the thumbnail is measured (for profiling).
int main(int argc, char** argv)
{
    const bool thumbnailOnly = argc > 1 && std::string(argv[1]) == "thumbnail";
    using namespace pelmora;
    if (!test::haveProgram("dcraw_emu")) {
        std::printf("raw_decode: dcraw_emu is not installed, nothing measured\n");
        return 0;
    }
    IEFileFormatRemove(ioRAW);
    const auto registration = IERegisterExtIOPlugin("rawlib");
    if (!registration.loaded) {
        std::printf("raw_decode: plug-in not loaded: %s\n", registration.message.c_str());
        return 0;
    }
    test::TempDir dir;
    const auto file = dir / "bench24mp.dng";
    test::writeDng(file, benchScene());

    bool ok = true;
    if (!thumbnailOnly)
        measureDevelopment(file, ok);

    int thumbWidth = 0;
    double thumbCpu = 0;
    const double thumb = bestOf(
        thumbnailOnly ? 100 : 10,
        [&] {
            TIEBitmap bitmap;
            TIOParamsVals params;
            TProgressRec progress;
            ok = IELoadFile(file.string(), bitmap, params, progress, TIEReadWhat::Thumbnail).ok
                && ok;
            thumbWidth = bitmap.Width();
        },
        &thumbCpu);
    std::printf("raw_decode: thumbnail from the 6000 x 4000 embedded preview (%d px wide): %.1f ms "
                "(target <= 50 ms) %s; CPU %.1f ms\n",
        thumbWidth, thumb * 1000, thumb <= 0.050 ? "PASS" : "FAIL", thumbCpu * 1000);
    IEUnregisterExtIOPlugins();
    return 0;
}
