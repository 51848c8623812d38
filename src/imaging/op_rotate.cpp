/*
 * Rotates a bitmap about its centre. IERotate sends whole quarter turns to RotateQuarter and other
 * angles to rotateFree, which sizes a canvas to hold the turned picture, walks its pixels and asks
 * a Sampler for the colour at the matching source position. The bands read the source and write
 * separate rows of the result, which replaces the bitmap once they have finished.
 */
#include "imaging/image_ops.h"
#include "imaging/parallel_rows.h"

#include "core/bitmap_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <type_traits>

namespace pelmora {

namespace {

// Catmull-Rom weights for the four samples around a fraction t in [0, 1).
void cubicWeights(float t, float (&w)[4])
{
    // The weights add up to 1 for every t. At t = 0 they are 0, 1, 0, 0, so a position right on a
    // pixel returns it unchanged; at 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
    const float t2 = t * t;
    const float t3 = t2 * t;
    w[0] = -0.5f * t3 + t2 - 0.5f * t;
    w[1] = 1.5f * t3 - 2.5f * t2 + 1.0f;
    w[2] = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
    w[3] = 0.5f * t3 - 0.5f * t2;
}

// Reads and writes pixels of either depth: 3 samples of 8 bits (B, G, R) or 16 bits (R, G, B).
template <typename Sample> struct Sampler {
    const TIEBitmap& src;
    TIEAntialiasMode mode;
    Sample background[3];

    void sample(float sx, float sy, Sample* out) const
    {
        const int w = src.Width();
        const int h = src.Height();
        // Pixel x covers x - 0.5 to x + 0.5, so the picture spans -0.5 to w - 0.5. Positions
        // beyond that take the plain background, which is not blended into the border pixels.
        if (sx < -0.5f || sy < -0.5f || sx > w - 0.5f || sy > h - 0.5f) {
            std::copy_n(background, 3, out);
            return;
        }
        Sample p[3];
        if (mode == TIEAntialiasMode::ierNearest) {
            // On the outer limits lround can give -1 or w, which pixel() clamps back inside.
            pixel(static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)), p);
            std::copy_n(p, 3, out);
            return;
        }
        const int taps = mode == TIEAntialiasMode::ierBicubic ? 4 : 2;
        const float fx = std::floor(sx);
        const float fy = std::floor(sy);
        float wx[4], wy[4];
        weights(sx - fx, taps, wx);
        weights(sy - fy, taps, wy);
        // Bicubic taps start one pixel before the floor, bilinear ones on it: sx = 5.25 reads
        // columns 4 to 7 or 5 to 6.
        const int x0 = static_cast<int>(fx) - (taps == 4 ? 1 : 0);
        const int y0 = static_cast<int>(fy) - (taps == 4 ? 1 : 0);
        float acc[3] = {0, 0, 0};
        for (int j = 0; j < taps; ++j) {
            for (int i = 0; i < taps; ++i) {
                pixel(x0 + i, y0 + j, p);
                const float k = wx[i] * wy[j];
                acc[0] += k * p[0];
                acc[1] += k * p[1];
                acc[2] += k * p[2];
            }
        }
        constexpr float kTop = std::numeric_limits<Sample>::max();
        // Negative bicubic weights can carry the sum outside the sample range near sharp edges.
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<Sample>(std::clamp(acc[c] + 0.5f, 0.0f, kTop));
    }

private:
    // Clamping repeats the border pixels for taps that fall outside. The byte copy lets 16-bit
    // samples be read from the row buffer without a typed pointer into it.
    void pixel(int x, int y, Sample (&p)[3]) const
    {
        x = std::clamp(x, 0, src.Width() - 1);
        y = std::clamp(y, 0, src.Height() - 1);
        std::memcpy(p, src.ScanLine(y) + static_cast<size_t>(x) * sizeof p, sizeof p);
    }

    static void weights(float t, int taps, float (&w)[4])
    {
        if (taps == 4) {
            cubicWeights(t, w);
        } else {
            w[0] = 1.0f - t;
            w[1] = t;
        }
    }
};

template <typename Sample>
void rotateFree(
    TIEBitmap& bitmap, double angle, TIEAntialiasMode mode, TRGB background, TProgressRec& progress)
{
    const bool deep = std::is_same_v<Sample, uint16_t>;
    const double a = angle * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    // The small subtraction absorbs rounding error in the sine and cosine, so that a size of
    // 100.0000001 does not grow to 101.
    const int nw
        = std::max(1, static_cast<int>(std::ceil(std::abs(w * c) + std::abs(h * s) - 1e-6)));
    const int nh
        = std::max(1, static_cast<int>(std::ceil(std::abs(w * s) + std::abs(h * c) - 1e-6)));
    TIEBitmap result(nw, nh, bitmap.PixelFormat());
    Sampler<Sample> sampler {bitmap, mode, {}};
    const uint8_t fill[3]
        = {deep ? background.r : background.b, background.g, deep ? background.b : background.r};
    // 257 spreads 8 bits over 16 exactly: 255 * 257 = 65535.
    for (int i = 0; i < 3; ++i)
        sampler.background[i] = static_cast<Sample>(fill[i] * (deep ? 257 : 1));
    // Centres are in pixel indices, so a width of 4 has its centre at 1.5, between pixels 1 and 2.
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const double ncx = (nw - 1) / 2.0, ncy = (nh - 1) / 2.0;
    TIEBandProgress report(progress);
    // Counter-clockwise on screen (y grows downwards): each target pixel looks up its source.
    IEParallelRows(nh, nw, [&](int y0, int y1) {
        Sample out[3];
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = result.ScanLine(y);
            const double dy = y - ncy;
            for (int x = 0; x < nw; ++x, row += sizeof out) {
                const double dx = x - ncx;
                // With c = 0 and s = 1, a target pixel right of the centre would read the source
                // below the centre, so the bottom edge moves to the right.
                sampler.sample(static_cast<float>(cx + dx * c - dy * s),
                    static_cast<float>(cy + dx * s + dy * c), out);
                std::memcpy(row, out, sizeof out);
            }
            report.rowDone(y0, y1, y);
        }
    });
    // The sampler refers to bitmap, so this has to wait until the bands have finished.
    bitmap = std::move(result);
    report.finish();
}

} // namespace

void IERotate(TIEBitmap& bitmap, double angle, bool antialias, TIEAntialiasMode mode,
    TRGB background, TProgressRec& progress)
{
    if (bitmap.IsEmpty() || !std::isfinite(angle))
        return;
    const double turns = angle / 90.0;
    const double nearest = std::round(turns);
    if (std::abs(turns - nearest) < 1e-9) {
        // fmod keeps the sign and brings the count within -3 to 3 before the cast: 450 degrees is
        // 5 turns and passes 1, -90 passes -1.
        RotateQuarter(bitmap, static_cast<int>(std::fmod(nearest, 4.0)));
        progress.report(100);
        return;
    }
    const TIEAntialiasMode sampling = antialias ? mode : TIEAntialiasMode::ierNearest;
    IEEnsureWorkingLayout(bitmap);
    if (IEIsDeep(bitmap))
        rotateFree<uint16_t>(bitmap, std::fmod(angle, 360.0), sampling, background, progress);
    else
        rotateFree<uint8_t>(bitmap, std::fmod(angle, 360.0), sampling, background, progress);
}

} // namespace pelmora
