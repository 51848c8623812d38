#include "imaging/image_ops.h"
#include "imaging/parallel_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace pelmora {

namespace {

// Pixels this close to black or white say nothing reliable about the light's colour.
constexpr int kDarkLimit = 8;
constexpr int kClipLimit = 250;
// The share of each channel's brightest values allowed to clip after the gains.
constexpr double kClipShare = 0.005;
constexpr double kMinGain = 0.25;
constexpr double kMaxGain = 4.0;

struct Statistics {
    std::array<std::array<uint64_t, 256>, 3> histogram {}; // B, G, R
    std::array<uint64_t, 3> sum {};                        // over the well-exposed pixels
    uint64_t count = 0;
    uint64_t visible = 0; // pixels not fully transparent

    void merge(const Statistics& o)
    {
        for (size_t c = 0; c < 3; ++c) {
            for (size_t v = 0; v < 256; ++v)
                histogram[c][v] += o.histogram[c][v];
            sum[c] += o.sum[c];
        }
        count += o.count;
        visible += o.visible;
    }
};

// Fully transparent pixels are not part of the picture: the colours stored under them must not
// tint the visible ones. Channel index 0, 1, 2 is B, G, R whatever the layout. Histograms count
// 8-bit levels (the high byte of 16-bit samples); sums and the exposure limits are on the
// picture's own scale.
Statistics gather(const TIEBitmap& bitmap)
{
    Statistics total;
    std::mutex lock;
    const int width = bitmap.Width();
    const TIEBitmap* alpha = bitmap.AlphaChannelOrNull();
    const bool deep = IEIsDeep(bitmap);
    const int scale = deep ? 257 : 1;
    IEParallelRows(bitmap.Height(), width, [&](int y0, int y1) {
        Statistics band;
        std::vector<uint16_t> samples(static_cast<size_t>(width) * 3);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = bitmap.ScanLine(y);
            const uint8_t* a = alpha != nullptr ? alpha->ScanLine(y) : nullptr;
            if (deep)
                std::memcpy(samples.data(), row, samples.size() * 2);
            for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
                if (a != nullptr && a[x] == 0)
                    continue;
                ++band.visible;
                int v[3]; // B, G, R
                for (size_t c = 0; c < 3; ++c)
                    v[c] = deep ? samples[x * 3 + 2 - c] : row[x * 3 + c];
                const int hi = std::max({v[0], v[1], v[2]});
                for (size_t c = 0; c < 3; ++c)
                    ++band.histogram[c][static_cast<size_t>(deep ? v[c] >> 8 : v[c])];
                if (hi > kDarkLimit * scale && hi < kClipLimit * scale) {
                    for (size_t c = 0; c < 3; ++c)
                        band.sum[c] += static_cast<uint64_t>(v[c]);
                    ++band.count;
                }
            }
        }
        std::lock_guard guard(lock);
        total.merge(band);
    });
    return total;
}

int percentile(const std::array<uint64_t, 256>& histogram, uint64_t total, double share)
{
    const auto above = static_cast<uint64_t>(static_cast<double>(total) * share);
    uint64_t seen = 0;
    for (int v = 255; v > 0; --v) {
        seen += histogram[static_cast<size_t>(v)];
        if (seen > above)
            return v;
    }
    return 0;
}

} // namespace

void IEWhiteBalanceAutoWhite(TIEBitmap& bitmap, TProgressRec& progress)
{
    IEEnsureWorkingLayout(bitmap);
    const Statistics stats = gather(bitmap);
    if (stats.count == 0
        || std::any_of(stats.sum.begin(), stats.sum.end(), [](uint64_t s) { return s == 0; })) {
        progress.report(100);
        return;
    }
    std::array<double, 3> gain {};
    const double grey = static_cast<double>(stats.sum[0] + stats.sum[1] + stats.sum[2]) / 3.0;
    for (size_t c = 0; c < 3; ++c)
        gain[c] = std::clamp(grey / static_cast<double>(stats.sum[c]), kMinGain, kMaxGain);
    // Grey-world gains can push a bright channel into clipping; lower all gains together so the
    // balance stays while the highlights keep their detail.
    double scale = 1.0;
    for (size_t c = 0; c < 3; ++c) {
        const int bright = percentile(stats.histogram[c], stats.visible, kClipShare);
        if (bright > 0 && gain[c] * bright > 255.0)
            scale = std::min(scale, 255.0 / (gain[c] * bright));
    }
    auto curve = [&](size_t c) -> TIEToneCurve {
        return [g = gain[c], scale](double v) { return v * g * scale; };
    };
    IEApplyChannelCurves(bitmap, curve(2), curve(1), curve(0), progress);
}

} // namespace pelmora
