#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora {

// Converts `width` B,G,R pixels to C,M,Y,K pixels in the inverted form Adobe CMYK JPEG files
// carry (255 = no ink): K = max(R,G,B) (1 for black), C = R*255/K, M = G*255/K, Y = B*255/K.
void ConvertBGRToInvertedCMYK(const uint8_t* bgr, uint8_t* cmyk, size_t width);

} // namespace pelmora
