// The JPEG and TIFF file writers on a 24 MP picture. Without arguments: Google Benchmark runs
// of each save. With `--tool MODE OUT`: one save (or the picture as PPM / uncompressed TIFF for
// the reference tools) and a line "seconds=... peak_mb=... bitmap_mb=..." for writers.bench.sh.

#include "codecs/jpeg_writer.h"
#include "codecs/tiff_lzw_encoder.h"
#include "codecs/tiff_writer.h"
#include "metadata/io_params_vals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace pelmora;

namespace {

// Makes one synthetic 24-bit picture and measures what saving it costs, in one of two ways.
// Normally Google Benchmark runs save once for each registered case; with the tool arguments, a
// single run writes one file and prints its time and memory figures. Both ways go through picture
// and save, so they work on the same pixels with the same settings. Only the tool knows the mode
// "ppm", which bypasses the writers under test.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth gradients with a little noise, so the coders see something like a photograph.
TIEBitmap picture()
{
    TIEBitmap bitmap(kWidth, kHeight, TIEPixelFormat::ie24RGB);
    // The fixed seed gives the same noise on every run, so timings and file sizes stay comparable.
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits are 0 to 15, so the noise runs from -8 to 7.
            const int noise = static_cast<int>(seed >> 28) - 8;
            // At the last pixel the bases are 249, 254 and 254; noise of 7 would make 261, hence
            // the clamp before the cast to a byte.
            const int base[3] = {(x + y) / 40, y * 255 / kHeight, x * 255 / kWidth};
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = static_cast<uint8_t>(std::clamp(base[c] + noise, 0, 255));
        }
    }
    return bitmap;
}

void programJpegSettings(TIOParamsVals& params)
{
    // The benchmark name jpeg_rgb_q100_progressive repeats these settings, so change both
    // together.
    params.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB;
    params.JPEG_QUALITY = 100;
    params.JPEG_PROGRESSIVE = true;
    params.JPEG_OPTIMALHUFFMAN = true;
}

void save(const std::string& mode, const std::string& out, TIEBitmap& bitmap)
{
    TIOParamsVals params;
    TProgressRec progress;
    params.TIFF_LZWCOMPFUNC = TIFFLZWCompress;
    if (mode == "jpeg") {
        programJpegSettings(params);
        SaveToFileJpeg(out, bitmap, params, progress);
    } else {
        // Every mode except "jpeg" and "lzw" lands here as uncompressed TIFF; "none" is not tested
        // for by name.
        params.TIFF_COMPRESSION = mode == "lzw" ? TIOTIFFCompression::ioTIFF_LZW
                                                : TIOTIFFCompression::ioTIFF_UNCOMPRESSED;
        SaveToFileTIFF(out, bitmap, params, progress);
    }
}

void writePpm(const std::string& out, const TIEBitmap& bitmap)
{
    std::ofstream file(out, std::ios::binary);
    file << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    std::string row(static_cast<size_t>(kWidth) * 3, '\0');
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            // The bitmap keeps blue first and PPM wants red first, so the outer two bytes of each
            // pixel change places.
            row[x * 3] = static_cast<char>(p[x * 3 + 2]);
            row[x * 3 + 1] = static_cast<char>(p[x * 3 + 1]);
            row[x * 3 + 2] = static_cast<char>(p[x * 3]);
        }
        file.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

double peakMegabytes()
{
    // VmHWM is the kernel's peak resident size in kB, over the whole life of the process. The
    // number parser skips the blanks and stops at the unit: 204800 kB gives 200.0. Without such a
    // line the result is 0.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

int tool(const std::string& mode, const std::string& out)
{
    TIEBitmap bitmap = picture();
    // The clock starts once the picture exists, so drawing it is not timed. The peak memory does
    // include the picture, which is why its size is printed as well.
    const auto start = std::chrono::steady_clock::now();
    if (mode == "ppm")
        writePpm(out, bitmap);
    else
        save(mode, out, bitmap);
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds=%.3f peak_mb=%.1f bitmap_mb=%.1f\n", seconds, peakMegabytes(),
        static_cast<double>(bitmap.BufferSize()) / (1024.0 * 1024.0));
    return 0;
}

void BM_Save24MP(benchmark::State& state, const char* mode)
{
    TIEBitmap bitmap = picture();
    // All cases write to this one path, one after the other, and each removes the file when it is
    // done.
    const std::string out
        = (std::filesystem::temp_directory_path() / "pelmora_bench_writers.out").string();
    for (auto _ : state)
        save(mode, out, bitmap);
    std::filesystem::remove(out);
}
BENCHMARK_CAPTURE(BM_Save24MP, jpeg_rgb_q100_progressive, "jpeg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Save24MP, tiff_lzw, "lzw")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Save24MP, tiff_uncompressed, "none")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Any other argument count falls through to Google Benchmark, which reads its own flags.
    if (argc == 4 && std::strcmp(argv[1], "--tool") == 0)
        return tool(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
