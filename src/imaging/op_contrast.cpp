#include "imaging/image_ops.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

void IEContrast(TIEBitmap& bitmap, double value, TProgressRec& progress)
{
    value = std::clamp(value, -100.0, 100.0);
    // Negative values shrink the distance to mid-grey down to nothing; positive ones stretch
    // it, 100 giving a near-threshold curve instead of a division by zero.
    const double factor
        = value <= 0 ? (100.0 + value) / 100.0 : 100.0 / std::max(1.0, 100.0 - value);
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i]
            = static_cast<uint8_t>(std::clamp(std::lround(128.0 + (i - 128.0) * factor), 0L, 255L));
    IEApplyChannelLuts(bitmap, lut, lut, lut, progress);
}

} // namespace pelmora
