#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pelmora {

// The sRGB profile the program embeds wherever it made the pixels sRGB itself (RAW development,
// CMYK sources). A compact version 2 profile, so that every reader understands it, and the same
// bytes on every run and machine, so that outputs are reproducible.
const std::vector<uint8_t>& IESRGBProfile();

// A profile of the same kind for pixels with sRGB's primaries and white whose samples encode
// linear light by a plain power curve, sample = linear^exponent (a RAW development's classic
// curve). Empty for an exponent that is not positive.
std::vector<uint8_t> IEPowerCurveSRGBProfile(double exponent);

// A profile of the same kind for the Adobe RGB (1998) primaries and tone curve: the colour space
// a DCF camera file names by its EXIF Interop index "R03" alone.
const std::vector<uint8_t>& IEAdobeRGBCompatibleProfile();

// A profile for the same pixels seen through another number of channels, for pictures whose
// pixels are grey: a grey profile with the tone response of the RGB profile's neutral axis, or
// an RGB profile (sRGB primaries) whose three curves are the grey profile's tone response.
// Neutral pixels look the same through the derived profile as through the original. Empty
// when the profile cannot be read or does not describe the expected kind of data.
std::vector<uint8_t> IEGreyProfileFromRGB(std::span<const uint8_t> rgbProfile);
std::vector<uint8_t> IERGBProfileFromGrey(std::span<const uint8_t> greyProfile);

// Turns rows of 8-bit C, M, Y, K into 24-bit B, G, R rows. With a usable CMYK profile the inks
// go through it into IESRGBProfile() (perceptual rendering, black point compensation);
// without one they go through the plain ink formula, whose result is meant as sRGB as well.
// `inverted`: the samples are stored as 255 - ink (as Adobe writes CMYK JPEG files).
// Convert may be called from several threads at once.
class TIECmykToRgb {
public:
    TIECmykToRgb(std::span<const uint8_t> profile, bool inverted);
    ~TIECmykToRgb();
    TIECmykToRgb(const TIECmykToRgb&) = delete;
    TIECmykToRgb& operator=(const TIECmykToRgb&) = delete;

    // Whether the file's profile is used (false: the plain formula).
    bool Managed() const { return m_transform != nullptr; }
    void Convert(const uint8_t* cmyk, uint8_t* bgr, size_t width) const;

private:
    void* m_transform = nullptr;
    bool m_inverted;
};

} // namespace pelmora
