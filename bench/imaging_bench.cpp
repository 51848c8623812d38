// The image operations on a 24 MP picture beside ImageMagick's nearest equivalents, both on a
// picture already in memory, and the grid's thumbnail of a 24 MP JPEG beside a full decode.
// Names are "ours/<op>" and "magick/<op>"; imaging_ops.bench.sh prints the ratios.
#include "codecs/jpeg_writer.h"
#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "imaging/image_ops.h"
#include "imaging/jpeg_reader.h"
#include "imaging/thumbnail.h"
#include "metadata/io_params_vals.h"

#include <Magick++.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

using namespace pelmora;
using MagickCore::Quantum; // QuantumRange names it unqualified

namespace {

// Each operation runs on a fresh copy of one generated picture, in our code through runOurs and in
// ImageMagick through runMagick, with the copying kept out of the timing. operations() holds the
// pairs, and main registers a benchmark for each side that exists. The JPEG benchmarks save the
// same picture to temporary files, baseline and progressive, and time decoding and thumbnailing
// from them. Pictures and files are made on first use and reused; main deletes the files at the
// end.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth colour fields with fine texture, like a photograph rather than a flat test card.
const TIEBitmap& picture()
{
    static const TIEBitmap bitmap = [] {
        TIEBitmap b(kWidth, kHeight, TIEPixelFormat::ie24RGB);
        uint32_t noise = 12345;
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* p = b.ScanLine(y);
            for (int x = 0; x < kWidth; ++x, p += 3) {
                noise = noise * 1664525u + 1013904223u;
                // The top four bits give 0..15, so n runs from -8 to 7; the low bits of such a
                // generator repeat after short periods. One n serves all three channels, which
                // changes brightness more than hue. The results lie between 52 and 206, so the
                // clamps never alter a value.
                const int n = static_cast<int>(noise >> 28) - 8;
                p[0] = static_cast<uint8_t>(std::clamp(60 + (x * 120) / kWidth + n, 0, 255));
                p[1] = static_cast<uint8_t>(std::clamp(90 + (y * 100) / kHeight + n, 0, 255));
                p[2] = static_cast<uint8_t>(std::clamp(150 + ((x + y) % 400) / 8 + n, 0, 255));
            }
        }
        return b;
    }();
    return bitmap;
}

// Gives ImageMagick the same pixels. Rows are fetched one by one through ScanLine and packed
// without gaps, as the constructor expects, and "BGR" names the byte order within a pixel. The
// image keeps its own copy, so packed may go out of scope.
const Magick::Image& magickPicture()
{
    static const Magick::Image image = [] {
        const TIEBitmap& b = picture();
        std::vector<uint8_t> packed(static_cast<size_t>(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&packed[static_cast<size_t>(y) * kWidth * 3], b.ScanLine(y),
                static_cast<size_t>(kWidth) * 3);
        return Magick::Image(kWidth, kHeight, "BGR", Magick::CharPixel, packed.data());
    }();
    return image;
}

// The operations work in place, so each iteration needs an unprocessed copy: a second quarter turn
// would start from 4000 x 6000, a second grey conversion from a picture already grey. The first
// call of picture(), which builds it, also falls in the paused part.
void runOurs(benchmark::State& state, const std::function<void(TIEBitmap&, TProgressRec&)>& op)
{
    TProgressRec progress;
    for (auto _ : state) {
        state.PauseTiming();
        TIEBitmap copy(picture());
        state.ResumeTiming();
        op(copy, progress);
        benchmark::DoNotOptimize(copy.ScanLine(0));
    }
}

void runMagick(benchmark::State& state, const std::function<void(Magick::Image&)>& op)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Copying a Magick::Image only shares the data by reference count, hence the modifyImage
        // call before the clock resumes.
        Magick::Image copy(magickPicture());
        copy.modifyImage(); // a private pixel copy, outside the timing
        state.ResumeTiming();
        op(copy);
        benchmark::DoNotOptimize(copy.columns());
    }
}

struct OperationPair {
    const char* name;
    std::function<void(TIEBitmap&, TProgressRec&)> ours;
    std::function<void(Magick::Image&)> magick; // empty: no equivalent
};

const std::vector<OperationPair>& operations()
{
    // The tint pair has to convert units: modulate takes hue in percent, where 100 changes nothing
    // and 200 is half a turn, so 100 + 40 / 1.8 = 122.2 turns it by 40 degrees.
    static const std::vector<OperationPair> list = {
        {"rotate90",
            [](TIEBitmap& b, TProgressRec& p) {
                IERotate(b, 90, true, TIEAntialiasMode::ierBicubic, {}, p);
            },
            [](Magick::Image& m) { m.rotate(90); }},
        {"gray", [](TIEBitmap& b, TProgressRec& p) { IEConvertToGray(b, p); },
            [](Magick::Image& m) { m.colorSpace(Magick::GRAYColorspace); }},
        {"sharpen", [](TIEBitmap& b, TProgressRec& p) { IESharpen(b, 10, 4, p); },
            [](Magick::Image& m) { m.sharpen(0, 1.0); }},
        {"contrast", [](TIEBitmap& b, TProgressRec& p) { IEContrast(b, 40, p); },
            [](Magick::Image& m) { m.sigmoidalContrast(true, 3.0, QuantumRange / 2.0); }},
        {"tint", [](TIEBitmap& b, TProgressRec& p) { IEAdjustTint(b, 40, p); },
            [](Magick::Image& m) { m.modulate(100, 100, 100 + 40.0 / 1.8); }},
        {"gamma", [](TIEBitmap& b, TProgressRec& p) { IEGammaCorrect(b, 2.2, iecRGB, p); },
            [](Magick::Image& m) { m.gamma(2.2); }},
        {"rotate30",
            [](TIEBitmap& b, TProgressRec& p) {
                IERotate(b, 30, true, TIEAntialiasMode::ierBicubic, {}, p);
            },
            [](Magick::Image& m) { m.rotate(30); }},
        {"autowhite", [](TIEBitmap& b, TProgressRec& p) { IEWhiteBalanceAutoWhite(b, p); }, {}},
    };
    return list;
}

// A 24 MP camera-like JPEG (baseline, no EXIF thumbnail), written once per run.
const std::string& jpegFile(bool progressive)
{
    static std::string paths[2];
    std::string& path = paths[progressive ? 1 : 0];
    // An empty entry means that the file is not written yet. The first caller for each kind pays
    // for the saving, so the benchmarks fetch the path before their timed loop.
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path()
            / ("pelmora_bench_24mp" + std::string(progressive ? "_progressive" : "") + ".jpg"))
                   .string();
        TIEBitmap copy(picture());
        TIOParamsVals params;
        params.JPEG_QUALITY = 92;
        params.JPEG_PROGRESSIVE = progressive;
        TProgressRec progress;
        SaveToFileJpeg(path, copy, params, progress);
    }
    return path;
}

void fullDecode(benchmark::State& state, bool progressive)
{
    const std::string& path = jpegFile(progressive);
    for (auto _ : state) {
        // Opened anew in each iteration, so the time covers reading the file as well as decoding
        // it.
        TIEFileStream stream(path, FileMode::Read);
        TIEBitmap bitmap;
        TIOParamsVals params;
        TProgressRec progress;
        if (!IEReadJpeg(stream, bitmap, params, progress, TIEReadWhat::Image).ok)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bitmap.ScanLine(0));
    }
}

void thumbnail(benchmark::State& state, bool progressive)
{
    const std::string& path = jpegFile(progressive);
    for (auto _ : state) {
        TIEBitmap thumb;
        if (!IEMakeThumbnail(path, 160, thumb).ok)
            state.SkipWithError("thumbnail failed");
        benchmark::DoNotOptimize(thumb.ScanLine(0));
    }
}

} // namespace

int main(int argc, char** argv)
{
    Magick::InitializeMagick(*argv);
    for (const OperationPair& op : operations()) {
        // Wall time is used because work may be spread over several threads, while CPU time by
        // default covers only the main one.
        benchmark::RegisterBenchmark(("ours/" + std::string(op.name)).c_str(),
            [f = op.ours](benchmark::State& s) { runOurs(s, f); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
        if (op.magick)
            benchmark::RegisterBenchmark(("magick/" + std::string(op.name)).c_str(),
                [f = op.magick](benchmark::State& s) { runMagick(s, f); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
    }
    for (bool progressive : {false, true}) {
        const std::string suffix = progressive ? "_progressive" : "";
        benchmark::RegisterBenchmark(("jpeg/full_decode" + suffix).c_str(),
            [progressive](benchmark::State& s) { fullDecode(s, progressive); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
        benchmark::RegisterBenchmark(("jpeg/thumbnail160" + suffix).c_str(),
            [progressive](benchmark::State& s) { thumbnail(s, progressive); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // jpegFile supplies the path, and writes the file first if a filter left the JPEG benchmarks
    // out.
    for (bool progressive : {false, true})
        std::filesystem::remove(jpegFile(progressive));
    return 0;
}
