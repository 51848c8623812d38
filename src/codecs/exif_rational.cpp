/*
 * Turns doubles into the numerator and denominator pairs the EXIF writer stores; the unsigned form
 * is derived from the signed one, so both scale and round alike.
 */
#include "codecs/exif_rational.h"

#include <cmath>
#include <limits>

namespace pelmora {

namespace {

// Lies just under the int32_t maximum of 2147483647, so the rounded product fits the cast.
constexpr double kLargestNumerator = 2147483640.0;

double roundHalfEven(double v)
{
    double floor = std::floor(v);
    double fraction = v - floor;
    if (fraction > 0.5)
        return floor + 1;
    if (fraction < 0.5)
        return floor;
    // 2.5 gives 2 and 3.5 gives 4.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1;
}

} // namespace

ExifSignedRational toExifSRational(double value)
{
    if (std::isnan(value))
        return {};
    int32_t denominator = 1000000;
    // 5000 makes 5000000000 at 1000000, too large, and so becomes 500000000/100000; infinity runs
    // the denominator down to 0.
    while (denominator != 0 && std::fabs(denominator * value) > kLargestNumerator)
        denominator /= 10;
    if (denominator == 0)
        return {};
    return {static_cast<int32_t>(roundHalfEven(denominator * value)), denominator};
}

TIFFRationalValue toExifRational(double value)
{
    ExifSignedRational r = toExifSRational(value);
    uint32_t numerator = r.numerator < 0 ? 0 : static_cast<uint32_t>(r.numerator);
    return {numerator, static_cast<uint32_t>(r.denominator)};
}

TIFFRationalValue toExifResolution(double value)
{
    if (std::isnan(value) || value <= 0.0)
        return {0, 1};
    if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return {std::numeric_limits<uint32_t>::max(), 1};
    return {static_cast<uint32_t>(value), 1};
}

} // namespace pelmora
