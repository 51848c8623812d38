#pragma once

#include "codecs/tiff_directory_writer.h"

#include <cstdint>

namespace pelmora {

struct ExifSignedRational {
    int32_t numerator = 0;
    int32_t denominator = 0;
};

// A double as the EXIF writer stores it: the denominator starts at 1000000 and drops by powers
// of ten until denominator x value fits in 2147483640; the numerator is that product rounded to
// the nearest integer, halves to even. A value too large for any denominator, or not a number,
// becomes 0/0.
ExifSignedRational toExifSRational(double value);

// The same for the unsigned type. A negative value has no unsigned form and is written as 0
// over the denominator its magnitude would get, rather than wrapping to a huge number.
TIFFRationalValue toExifRational(double value);

// Resolutions are written as whole numbers over 1: truncated toward zero, clamped to the
// unsigned 32-bit range.
TIFFRationalValue toExifResolution(double value);

} // namespace pelmora
