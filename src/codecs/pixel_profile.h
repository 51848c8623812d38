#pragma once

#include "core/ie_bitmap.h"
#include "metadata/icc_profile.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pelmora {

class TIOParamsVals;

// The colour profile of the picture a record travels with. A reader puts the file's own profile
// in InputICC. A reader that turns the pixels into another colour space on the way (CMYK into
// sRGB, a RAW development into sRGB) puts the profile of the pixels it made in OutputICC; the
// file's profile then no longer describes them.
std::span<const uint8_t> IEPixelProfile(const TIOParamsVals& params);

// For readers whose pixels are now sRGB: OutputICC = IESRGBProfile(), EXIF ColorSpace = 1.
void IESetPixelsSRGB(TIOParamsVals& params);
// For readers whose pixels have sRGB's primaries but a plain power curve (sample =
// linear^exponent): OutputICC = IEPowerCurveSRGBProfile(exponent), EXIF ColorSpace uncalibrated
// (they are not sRGB).
void IESetPixelsPowerCurveRGB(TIOParamsVals& params, double exponent);

// A CMYK picture (ink values, 0 = none) as 24-bit sRGB: through the record's pixel profile, or
// the plain formula without one (TIECmykToRgb); the record then says its pixels are sRGB.
TIEBitmap IECmykPictureToSRGB(const TIEBitmap& cmyk, TIOParamsVals& params);

// The profile a writer embeds: the one that describes the pixels as they are written, as
// `written` data. RGB data takes an RGB pixel profile as it is (the one the source carried,
// after rotation, sharpening, contrast or white balance too), or an RGB profile derived from a
// grey one; grey data takes a grey profile, or one derived from an RGB profile's neutral axis;
// CMYK data takes a CMYK profile. Data made by a formula no profile describes (CMYK or CIELab
// from RGB pixels, bilevel) gets none, and so does a picture without a usable profile. Empty
// when nothing fits.
std::vector<uint8_t> IEProfileForWrittenPixels(const TIOParamsVals& params, TIEColourModel written);

// What a container without an EXIF Interop directory (TIFF) embeds in its place: a DCF camera
// file says its pixels are Adobe RGB only by the Interop index "R03" with ColorSpace
// "uncalibrated" and no profile, and once the directory is left out, readers would take them
// for sRGB. As long as the pixels are still the camera's (no profile, ColorSpace not sRGB), such
// a record answers an Adobe RGB-compatible profile for `written` data (RGB or grey); any other
// record answers IEProfileForWrittenPixels.
std::vector<uint8_t> IEProfileForWrittenPixelsWithoutInterop(
    const TIOParamsVals& params, TIEColourModel written);

} // namespace pelmora
