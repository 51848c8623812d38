#include "core/ie_bitmap.h"

#include <benchmark/benchmark.h>

using namespace pelmora;

namespace {

TIEBitmap gradient(int width, int height)
{
    TIEBitmap bitmap(width, height, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixelRGB(x, y, CreateRGB(uint8_t(x), uint8_t(y), uint8_t(x + y)));
    return bitmap;
}

// Grey conversion of a 24 MP picture: the batch job's "gray" option runs this per file.
void BM_ConvertToGrey(benchmark::State& state)
{
    const TIEBitmap source = gradient(6000, 4000);
    for (auto _ : state) {
        TIEBitmap copy(source);
        copy.ConvertTo(TIEPixelFormat::ie8g);
        benchmark::DoNotOptimize(copy.ScanLine(0));
    }
}
BENCHMARK(BM_ConvertToGrey)->Unit(benchmark::kMillisecond);

} // namespace
