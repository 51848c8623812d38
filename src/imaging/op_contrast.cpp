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
    const TIEToneCurve curve = [factor](double v) { return 128.0 + (v - 128.0) * factor; };
    IEApplyChannelCurves(bitmap, curve, curve, curve, progress);
}

} // namespace pelmora
