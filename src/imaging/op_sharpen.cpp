/*
 * Sharpens by pushing each sample away from the mean of the square around it. IESharpen turns its
 * settings into a radius and an amount, and sharpenBand keeps a window sum for each sample of a
 * row, sliding it down by subtracting one row of horizontal sums and adding another. Results go to
 * a separate bitmap because later rows still need the unsharpened neighbours.
 */
#include "imaging/image_ops.h"
#include "imaging/parallel_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace pelmora {

namespace {

// One row of samples of either depth: 8-bit rows are used in place, 16-bit rows are copied out
// of the byte buffer into typed samples.
template <typename Sample> class RowReader {
public:
    explicit RowReader(const TIEBitmap& bitmap)
        : m_bitmap(bitmap)
        , m_copy(std::is_same_v<Sample, uint8_t> ? 0 : static_cast<size_t>(bitmap.Width()) * 3)
    {
    }
    // For 16-bit samples the pointer holds good only until the next call on the same reader, which
    // refills m_copy.
    const Sample* operator()(int y)
    {
        if constexpr (std::is_same_v<Sample, uint8_t>) {
            return m_bitmap.ScanLine(y);
        } else {
            std::memcpy(m_copy.data(), m_bitmap.ScanLine(y), m_copy.size() * sizeof(Sample));
            return m_copy.data();
        }
    }

private:
    const TIEBitmap& m_bitmap;
    std::vector<Sample> m_copy;
};

// Sums of 2r+1 neighbours along one row, edges repeated, for each of the three samples.
template <typename Sample> void horizontalSums(const Sample* row, int width, int r, uint32_t* sums)
{
    for (int c = 0; c < 3; ++c) {
        auto at = [&](int x) -> uint32_t { return row[std::clamp(x, 0, width - 1) * 3 + c]; };
        uint32_t s = 0;
        for (int k = -r; k <= r; ++k)
            s += at(k);
        for (int x = 0; x < width; ++x) {
            sums[x * 3 + c] = s;
            // The difference may wrap below zero, but unsigned arithmetic still brings s to the
            // true sum. With r = 1, samples 10, 20, 30 give 40, 60, 80.
            s += at(x + r + 1) - at(x - r);
        }
    }
}

// `Real` carries the arithmetic: float is exact enough for 8-bit sums, 16-bit sums need double.
template <typename Sample, typename Real>
void sharpenBand(const TIEBitmap& src, TIEBitmap& dst, int r, Real amount, int y0, int y1,
    TIEBandProgress& report)
{
    const int width = src.Width();
    const int height = src.Height();
    const size_t n = static_cast<size_t>(width) * 3;
    constexpr Real kTop = std::numeric_limits<Sample>::max();
    RowReader<Sample> read(src);
    RowReader<Sample> readCentre(src);
    // At the largest radius, 50, a 16-bit window reaches at most 101 * 101 * 65535 = 668522535,
    // which fits in 32 bits.
    std::vector<uint32_t> window(n, 0);
    std::vector<uint32_t> row(n);
    std::vector<Sample> out(n);
    auto add = [&](int y, bool subtract) {
        horizontalSums(read(std::clamp(y, 0, height - 1)), width, r, row.data());
        for (size_t i = 0; i < n; ++i)
            window[i] = subtract ? window[i] - row[i] : window[i] + row[i];
    };
    // Each band builds its first window itself, reading rows outside its own range where needed,
    // so the split into bands does not change the result.
    for (int k = -r; k <= r; ++k)
        add(y0 + k, false);
    const Real inverseArea = Real(1) / static_cast<Real>((2 * r + 1) * (2 * r + 1));
    for (int y = y0; y < y1; ++y) {
        const Sample* in = readCentre(y);
        for (size_t i = 0; i < n; ++i) {
            const Real v = in[i];
            // A sample of 100 with a mean of 90 and an amount of 0.5 becomes 105.
            const Real sharpened = v + amount * (v - static_cast<Real>(window[i]) * inverseArea);
            out[i] = static_cast<Sample>(std::clamp(sharpened + Real(0.5), Real(0), kTop));
        }
        std::memcpy(dst.ScanLine(y), out.data(), n * sizeof(Sample));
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
    IEEnsureWorkingLayout(bitmap);
    if (bitmap.IsEmpty())
        return;
    // The neighbourhood is a width, halved to a radius: 1 to 3 give r = 1, 5 gives r = 2 and 100
    // gives r = 50.
    const int r = std::max(1, std::clamp(neighbourhood, 1, 100) / 2);
    const int strength = std::clamp(intensity, 1, 100);
    const bool deep = IEIsDeep(bitmap);
    TIEBitmap result(bitmap.Width(), bitmap.Height(), bitmap.PixelFormat());
    TIEBandProgress report(progress);
    IEParallelRows(bitmap.Height(), bitmap.Width(), [&](int y0, int y1) {
        if (deep)
            sharpenBand<uint16_t, double>(bitmap, result, r, strength / 10.0, y0, y1, report);
        else
            sharpenBand<uint8_t, float>(
                bitmap, result, r, static_cast<float>(strength) / 10.0f, y0, y1, report);
    });
    // Only colours are sharpened. The alpha copy must come before the move, which replaces the
    // bitmap that owns the source channel.
    if (const TIEBitmap* alpha = bitmap.AlphaChannelOrNull())
        result.AlphaChannel() = *alpha;
    bitmap = std::move(result);
    report.finish();
}

} // namespace pelmora
