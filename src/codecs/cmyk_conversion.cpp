/*
 * Takes the largest channel as K and scales each channel against it, rounding down: B,G,R 64,0,128
 * becomes 255,0,127,128.
 */
#include "codecs/cmyk_conversion.h"

#include <algorithm>

namespace pelmora {

void ConvertBGRToInvertedCMYK(const uint8_t* bgr, uint8_t* cmyk, size_t width)
{
    for (size_t x = 0; x < width; ++x, bgr += 3, cmyk += 4) {
        const unsigned b = bgr[0];
        const unsigned g = bgr[1];
        const unsigned r = bgr[2];
        // The 1 keeps black from dividing by zero.
        const unsigned k = std::max({r, g, b, 1u});
        cmyk[0] = static_cast<uint8_t>(r * 255 / k);
        cmyk[1] = static_cast<uint8_t>(g * 255 / k);
        cmyk[2] = static_cast<uint8_t>(b * 255 / k);
        cmyk[3] = static_cast<uint8_t>(k);
    }
}

} // namespace pelmora
