#pragma once

namespace rawlib {

// The white-balance multipliers (green 1) that make a light of colour temperature `kelvin`
// neutral, for a three-colour camera described as LibRaw describes it after identifying the
// file: `rgbCam` turns daylight-balanced camera values into linear sRGB, `daylight` holds the
// daylight multipliers. `tint` multiplies green's gain against the light. The light lies on the
// Planckian locus (Kim et al.'s cubic fit, 1667 K to 25000 K). False, with `multipliers`
// untouched, when the camera gives no usable answer (no matrix, four colours).
bool lightMultipliers(const float rgbCam[3][4], const float daylight[4], int colors, double kelvin,
    double tint, float multipliers[4]);

// The light's chromaticity (x, y).
void planckianChromaticity(double kelvin, double& x, double& y);

} // namespace rawlib
