/*
 * Replaces the three samples of each pixel with one weighted luma, in 16-bit or 8-bit arithmetic
 * according to the depth.
 */
#include "imaging/image_ops.h"

namespace pelmora {

void IEConvertToGray(TIEBitmap& bitmap, TProgressRec& progress)
{
    IEEnsureWorkingLayout(bitmap);
    if (IEIsDeep(bitmap)) {
        IEForEachRow48(bitmap, progress, [](uint16_t* p, int width) {
            for (int x = 0; x < width; ++x, p += 3) {
                // The weights add up to 65536, so white stays 65535. The sum for white exceeds a
                // signed 32-bit int, hence the ull factors.
                const auto v = static_cast<uint16_t>(
                    (19595ull * p[0] + 38470ull * p[1] + 7471ull * p[2] + 32768) >> 16);
                p[0] = p[1] = p[2] = v;
            }
        });
        return;
    }
    IEForEachRow24(bitmap, progress, [](uint8_t* p, int width) {
        for (int x = 0; x < width; ++x, p += 3) {
            // BT.601 luma in 16.16 fixed point, rounded.
            const auto v
                = static_cast<uint8_t>((7471 * p[0] + 38470 * p[1] + 19595 * p[2] + 32768) >> 16);
            p[0] = p[1] = p[2] = v;
        }
    });
}

} // namespace pelmora
