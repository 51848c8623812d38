#include "imaging/image_ops.h"
#include "imaging/parallel_rows.h"

#include <algorithm>
#include <vector>

namespace pelmora {

namespace {

// Sums of 2r+1 neighbours along one row, edges repeated, for each of the three samples.
void horizontalSums(const uint8_t* row, int width, int r, uint32_t* sums)
{
    for (int c = 0; c < 3; ++c) {
        auto at = [&](int x) -> uint32_t { return row[std::clamp(x, 0, width - 1) * 3 + c]; };
        uint32_t s = 0;
        for (int k = -r; k <= r; ++k)
            s += at(k);
        for (int x = 0; x < width; ++x) {
            sums[x * 3 + c] = s;
            s += at(x + r + 1) - at(x - r);
        }
    }
}

void sharpenBand(const TIEBitmap& src, TIEBitmap& dst, int r, float amount, int y0, int y1,
    TIEBandProgress& report)
{
    const int width = src.Width();
    const int height = src.Height();
    const size_t n = static_cast<size_t>(width) * 3;
    std::vector<uint32_t> window(n, 0);
    std::vector<uint32_t> row(n);
    auto add = [&](int y, bool subtract) {
        horizontalSums(src.ScanLine(std::clamp(y, 0, height - 1)), width, r, row.data());
        for (size_t i = 0; i < n; ++i)
            window[i] = subtract ? window[i] - row[i] : window[i] + row[i];
    };
    for (int k = -r; k <= r; ++k)
        add(y0 + k, false);
    const float inverseArea = 1.0f / static_cast<float>((2 * r + 1) * (2 * r + 1));
    for (int y = y0; y < y1; ++y) {
        const uint8_t* in = src.ScanLine(y);
        uint8_t* out = dst.ScanLine(y);
        for (size_t i = 0; i < n; ++i) {
            const float v = in[i];
            const float sharpened = v + amount * (v - static_cast<float>(window[i]) * inverseArea);
            out[i] = static_cast<uint8_t>(std::clamp(sharpened + 0.5f, 0.0f, 255.0f));
        }
        if (y + 1 < y1) {
            add(y - r, true);
            add(y + r + 1, false);
        }
        report.rowDone(y0, y1, y);
    }
}

} // namespace

void IESharpen(TIEBitmap& bitmap, int intensity, int neighbourhood, TProgressRec& progress)
{
    IEEnsure24Bit(bitmap);
    if (bitmap.IsEmpty())
        return;
    const int r = std::max(1, std::clamp(neighbourhood, 1, 100) / 2);
    const float amount = static_cast<float>(std::clamp(intensity, 1, 100)) / 10.0f;
    TIEBitmap result(bitmap.Width(), bitmap.Height(), TIEPixelFormat::ie24RGB);
    TIEBandProgress report(progress);
    IEParallelRows(bitmap.Height(), bitmap.Width(),
        [&](int y0, int y1) { sharpenBand(bitmap, result, r, amount, y0, y1, report); });
    if (const TIEBitmap* alpha = bitmap.AlphaChannelOrNull())
        result.AlphaChannel() = *alpha;
    bitmap = std::move(result);
    report.finish();
}

} // namespace pelmora
