#include "imaging/image_ops.h"

#include "core/pelmora_error.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

void IEGammaCorrect(TIEBitmap& bitmap, double gamma, unsigned channels, TProgressRec& progress)
{
    if (!(gamma > 0) || !std::isfinite(gamma))
        throw PelmoraError(ErrorCode::InvalidArgument, "gamma must be a positive number");
    uint8_t identity[256];
    uint8_t curve[256];
    for (int i = 0; i < 256; ++i) {
        identity[i] = static_cast<uint8_t>(i);
        curve[i] = static_cast<uint8_t>(
            std::clamp(std::lround(255.0 * std::pow(i / 255.0, 1.0 / gamma)), 0L, 255L));
    }
    IEApplyChannelLuts(bitmap, (channels & iecBlue) ? curve : identity,
        (channels & iecGreen) ? curve : identity, (channels & iecRed) ? curve : identity, progress);
}

} // namespace pelmora
