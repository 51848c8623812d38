/*
 * Shifts hues by multiplying each pixel by a matrix that is built once per call. 16-bit pixels are
 * multiplied in floating point, 8-bit ones through lookup tables.
 */
#include "imaging/image_ops.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace pelmora {

namespace {

// Rotation by `degrees` about the grey axis (1, 1, 1) of RGB space, rows R', G', B'.
void hueRotation(double degrees, double (&m)[3][3])
{
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a) / std::sqrt(3.0);
    const double k = (1.0 - c) / 3.0;
    const double skew[3][3] = {{0, -1, 1}, {1, 0, -1}, {-1, 1, 0}};
    // Each row adds up to c + 3k = 1 because the skew terms cancel, which keeps greys unchanged.
    // At 120 degrees c = -0.5 and k = s = 0.5, so row 0 is 0, 0, 1 and pure red turns into pure
    // green.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            m[r][col] = (r == col ? c : 0.0) + k + s * skew[r][col];
}

} // namespace

void IEAdjustTint(TIEBitmap& bitmap, double degrees, TProgressRec& progress)
{
    double m[3][3];
    hueRotation(degrees, m);
    IEEnsureWorkingLayout(bitmap);
    if (IEIsDeep(bitmap)) {
        IEForEachRow48(bitmap, progress, [&](uint16_t* p, int width) {
            for (int x = 0; x < width; ++x, p += 3) {
                // Copied first, since p is overwritten while later outputs still need the old
                // samples.
                const double in[3] = {double(p[0]), double(p[1]), double(p[2])}; // R, G, B
                for (int r = 0; r < 3; ++r) {
                    const double v = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
                    p[r] = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
                }
            }
        });
        return;
    }
    // Nine tables of v * weight in 16.16 fixed point turn the matrix into additions.
    static_assert(sizeof(int32_t) == 4);
    // Entries stay within about 255 * 65536 in size, so three of them plus the rounding term fit
    // in 32 bits.
    auto tables = std::make_unique<int32_t[]>(9 * 256);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            for (int v = 0; v < 256; ++v)
                tables[(r * 3 + col) * 256 + v]
                    = static_cast<int32_t>(std::lround(m[r][col] * v * 65536.0));
    const int32_t* t = tables.get();
    auto out
        = [](int32_t sum) { return static_cast<uint8_t>(std::clamp((sum + 32768) >> 16, 0, 255)); };
    IEForEachRow24(bitmap, progress, [&](uint8_t* p, int width) {
        for (int x = 0; x < width; ++x, p += 3) {
            const int b = p[0], g = p[1], r = p[2];
            // 24-bit pixels are stored blue first, so the red row of the matrix writes p[2].
            p[2] = out(t[0 * 256 + r] + t[1 * 256 + g] + t[2 * 256 + b]);
            p[1] = out(t[3 * 256 + r] + t[4 * 256 + g] + t[5 * 256 + b]);
            p[0] = out(t[6 * 256 + r] + t[7 * 256 + g] + t[8 * 256 + b]);
        }
    });
}

} // namespace pelmora
