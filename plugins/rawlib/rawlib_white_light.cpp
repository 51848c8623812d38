#include "rawlib/rawlib_white_light.h"

#include <algorithm>
#include <cmath>

namespace rawlib {

void planckianChromaticity(double kelvin, double& x, double& y)
{
    const double t = std::clamp(kelvin, 1667.0, 25000.0);
    const double t1 = 1e3 / t, t2 = t1 * t1, t3 = t2 * t1;
    if (t <= 4000)
        x = -0.2661239 * t3 - 0.2343589 * t2 + 0.8776956 * t1 + 0.179910;
    else
        x = -3.0258469 * t3 + 2.1070379 * t2 + 0.2226347 * t1 + 0.240390;
    const double x2 = x * x, x3 = x2 * x;
    if (t <= 2222)
        y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
    else if (t <= 4000)
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    else
        y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
}

namespace {

// XYZ to linear sRGB (white D65): the light's colour in the space rgbCam maps to.
constexpr double kXyzToSrgb[3][3] = {
    {3.2404542, -1.5371385, -0.4985314},
    {-0.9692660, 1.8760108, 0.0415560},
    {0.0556434, -0.2040259, 1.0572252},
};

bool invert(const double m[3][3], double out[3][3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::abs(det) > 1e-9))
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return true;
}

} // namespace

// rgbCam maps camera values balanced for daylight to sRGB, so the light's sRGB colour goes back
// through its inverse to balanced camera values, and through the daylight multipliers to what
// the sensor records of it; the multipliers for the light undo that.
bool lightMultipliers(const float rgbCam[3][4], const float daylight[4], int colors, double kelvin,
    double tint, float multipliers[4])
{
    if (colors != 3 || !(daylight[0] > 0 && daylight[1] > 0 && daylight[2] > 0))
        return false;
    double x = 0, y = 0;
    planckianChromaticity(kelvin, x, y);
    const double xyz[3] = {x / y, 1.0, (1 - x - y) / y};
    double matrix[3][3], inverse[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[r][c] = rgbCam[r][c];
    if (!invert(matrix, inverse))
        return false;
    double srgb[3] = {0, 0, 0};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            srgb[r] += kXyzToSrgb[r][c] * xyz[c];
    double recorded[3] = {0, 0, 0};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            recorded[r] += inverse[r][c] * srgb[c];
        recorded[r] /= daylight[r];
        if (!(recorded[r] > 0))
            return false;
    }
    multipliers[0] = static_cast<float>(recorded[1] / recorded[0]);
    multipliers[1] = static_cast<float>(tint);
    multipliers[2] = static_cast<float>(recorded[1] / recorded[2]);
    multipliers[3] = static_cast<float>(tint);
    return true;
}

} // namespace rawlib
