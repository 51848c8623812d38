#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora {

// Converts `width` sRGB pixels stored B,G,R to 8-bit CIELab as TIFF stores it (photometric 8):
// L* scaled from 0..100 to 0..255, a* and b* as signed bytes. The reference white is D50, the
// sRGB primaries adapted to it with the Bradford transform, so white is (255, 0, 0).
void ConvertBGRToCIELab(const uint8_t* bgr, uint8_t* lab, size_t width);

} // namespace pelmora
