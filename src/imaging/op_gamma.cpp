/*
 * Applies a power curve to the chosen colour channels and leaves the others on an identity curve.
 */
#include "imaging/image_ops.h"

#include "core/pelmora_error.h"

#include <cmath>

namespace pelmora {

void IEGammaCorrect(TIEBitmap& bitmap, double gamma, unsigned channels, TProgressRec& progress)
{
    // The negated comparison also catches NaN, for which gamma > 0 is false.
    if (!(gamma > 0) || !std::isfinite(gamma))
        throw PelmoraError(ErrorCode::InvalidArgument, "gamma must be a positive number");
    const TIEToneCurve identity = [](double v) { return v; };
    // Gamma 2 lifts 64 to about 128, while 0 and 255 stay put.
    const TIEToneCurve curve
        = [gamma](double v) { return 255.0 * std::pow(v / 255.0, 1.0 / gamma); };
    IEApplyChannelCurves(bitmap, (channels & iecRed) ? curve : identity,
        (channels & iecGreen) ? curve : identity, (channels & iecBlue) ? curve : identity,
        progress);
}

} // namespace pelmora
