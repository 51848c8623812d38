#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace pelmora::test {

// Colour profiles made by Little CMS while the tests run; no profile file is shipped.
// Adobe RGB (1998) primaries, D65 white, gamma 563/256.
std::vector<uint8_t> adobeRgbProfile();
// A grey display profile with a pure power curve.
std::vector<uint8_t> greyGammaProfile(double gamma);
// Little CMS's own built-in sRGB profile, the judge's idea of sRGB.
std::vector<uint8_t> littleCmsSrgbProfile();
// An output (printer) CMYK profile with Lab connection space and LUTs both ways, describing a
// made-up press: impure inks, dot gain and a paper that is not perfectly white, so that the
// plain ink formula and the profile disagree clearly.
std::vector<uint8_t> pressCmykProfile();

using Rgb = std::array<uint8_t, 3>;

// The judge's sRGB rendering of C, M, Y, K inks (0 = no ink) through `profile`: Little CMS,
// perceptual intent with black point compensation, into its own built-in sRGB profile.
std::vector<Rgb> cmykToSrgbReference(
    const std::vector<std::array<uint8_t, 4>>& inks, const std::vector<uint8_t>& profile);
// CIE 1976 colour difference of two sRGB colours.
double deltaE76(const Rgb& a, const Rgb& b);
// The Lab value of device colour `device` (1 or 3 channels, 0..255) seen through `profile`
// (relative colorimetric), for comparing what two profiles make of neutral pixels.
std::array<double, 3> labThroughProfile(
    const std::vector<uint8_t>& profile, const std::vector<uint8_t>& device);

// Scene colours between CIELab (D50, as colour charts publish them) and linear light in sRGB's
// primaries (D65), through Little CMS; and the CIEDE2000 difference of two Lab colours.
std::array<double, 3> linearSrgbFromLab(const std::array<double, 3>& lab);
std::array<double, 3> labFromLinearSrgb(const std::array<double, 3>& rgb);
double deltaE2000(const std::array<double, 3>& a, const std::array<double, 3>& b);

// R, G, B, A rows of a logo: opaque blue left of column `edge`, fully transparent over a red
// that must never show from there on.
std::vector<uint8_t> blueLogoOverHiddenRed(int width, int height, int edge);

// Fixture files made by libjpeg, libtiff and zlib. Pixels are given row by row, top first.
// An RGB (YCbCr-coded) or grey JPEG, quality 98, with `profile` in APP2 chunks when not empty.
void writeJpeg(const std::filesystem::path& path, int width, int height, int channels,
    const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& profile);
// A CMYK JPEG as Adobe writes it (APP14, samples stored as 255 - ink), quality 100.
void writeCmykJpeg(const std::filesystem::path& path, int width, int height,
    const std::vector<std::array<uint8_t, 4>>& inks, const std::vector<uint8_t>& profile);
// A contiguous 8-bit TIFF: 1 (grey), 2 (grey + alpha), 3 (RGB), 4 (RGB + alpha, or CMYK when
// `cmyk`) samples, LZW, with tag 34675 when `profile` is not empty. `alphaKind` is the
// ExtraSamples value of the alpha sample (2 unassociated, 1 associated: colours premultiplied).
void writeTiff(const std::filesystem::path& path, int width, int height, int samples,
    const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& profile, bool cmyk = false,
    uint16_t alphaKind = 2);
// An 8-bit PNG of 3 (RGB) or 4 (RGBA) samples, with an iCCP chunk when `profile` is not empty.
void writePng(const std::filesystem::path& path, int width, int height, int samples,
    const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& profile);

// What an independent decoder finds in an output file.
struct DecodedImage {
    int width = 0;
    int height = 0;
    int samples = 0;             // per pixel, as stored
    std::vector<uint8_t> pixels; // as stored, row by row
    std::vector<uint8_t> profile;
    std::vector<uint16_t> extraSamples; // TIFF only
    uint16_t photometric = 0;           // TIFF only
};
// libjpeg (colour converted to RGB or grey as stored) with jpeg_read_icc_profile.
DecodedImage decodeJpeg(const std::filesystem::path& path);
// libtiff, scan lines as stored (contiguous, 8-bit samples).
DecodedImage decodeTiff(const std::filesystem::path& path);

} // namespace pelmora::test
