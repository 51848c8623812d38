/*
 * Linearises each sRGB byte through a 256-entry table, takes the pixel to XYZ, bends that with the
 * Lab curve and rounds to bytes. The matrix rows are already divided by the white, so each
 * component is relative to white when labCurve sees it. The table is built on the first call and
 * only read afterwards.
 */
#include "codecs/cielab_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pelmora {

namespace {

std::array<double, 256> linearTable()
{
    std::array<double, 256> table {};
    for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        table[static_cast<size_t>(i)]
            = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return table;
}

// sRGB to XYZ, Bradford-adapted to D50, each row divided by the D50 white's component.
constexpr double kWhite[3] = {0.9642, 1.0, 0.8249};
constexpr double kMatrix[3][3] = {
    {0.4360747 / kWhite[0], 0.3850649 / kWhite[0], 0.1430804 / kWhite[0]},
    {0.2225045 / kWhite[1], 0.7168786 / kWhite[1], 0.0606169 / kWhite[1]},
    {0.0139322 / kWhite[2], 0.0971045 / kWhite[2], 0.7141733 / kWhite[2]},
};

// Cube root above 216/24389, a straight line below. Both give 6/29 at the border, so dark tones
// show no step.
double labCurve(double t)
{
    constexpr double kEpsilon = 216.0 / 24389.0;
    constexpr double kKappa = 24389.0 / 27.0;
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

// Clamping before rounding keeps the value within int8_t; the byte is two's complement, so -1 is
// stored as 255.
uint8_t signedByte(double v)
{
    const long n = std::lround(std::clamp(v, -128.0, 127.0));
    return static_cast<uint8_t>(static_cast<int8_t>(n));
}

} // namespace

void ConvertBGRToCIELab(const uint8_t* bgr, uint8_t* lab, size_t width)
{
    static const std::array<double, 256> linear = linearTable();
    for (size_t x = 0; x < width; ++x, bgr += 3, lab += 3) {
        const double rgb[3] = {linear[bgr[2]], linear[bgr[1]], linear[bgr[0]]};
        double f[3];
        for (int i = 0; i < 3; ++i)
            f[i] = labCurve(
                kMatrix[i][0] * rgb[0] + kMatrix[i][1] * rgb[1] + kMatrix[i][2] * rgb[2]);
        const double l = 116.0 * f[1] - 16.0;
        lab[0] = static_cast<uint8_t>(std::lround(std::clamp(l, 0.0, 100.0) * 255.0 / 100.0));
        lab[1] = signedByte(500.0 * (f[0] - f[1]));
        lab[2] = signedByte(200.0 * (f[1] - f[2]));
    }
}

} // namespace pelmora
