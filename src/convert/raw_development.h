#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelmora {

class TIOParamsVals;

// How the colour mosaic becomes full-colour pixels.
enum class RawDemosaic { Bilinear, Vng, Ppg, Ahd, Dcb, Dht, Aahd };
// What becomes of the pixels where a channel clipped: cut at white (magenta or cyan casts stay),
// left unclipped, blended into white, or rebuilt from the channels that kept detail.
enum class RawHighlights { Clip, Unclip, Blend, Rebuild };
// The tone of the developed pixels: the plain power curve (RAW_GAMMA, brightened to the
// picture's own white) or true sRGB, scene white at display white.
enum class RawTone { Classic, Accurate };

// A white balance for a chosen light: its colour temperature and the green gain against it
// (1 = on the light's locus, above 1 greener).
struct RawWhiteTemperature {
    double kelvin = 5500;
    double tint = 1.0;
    bool operator==(const RawWhiteTemperature&) const = default;
};

// The development choices beside the white-balance flags and brightness. An unset choice
// develops as the program always did; a set one is applied. Files and runs give only the
// choices they name, and a later source overrides an earlier one choice by choice.
struct RawDevelopment {
    std::optional<RawDemosaic> demosaic;
    std::optional<RawHighlights> highlights;
    std::optional<double> denoise;                  // wavelet threshold, 0 = none
    std::optional<int> fbdd;                        // 0 none, 1 light, 2 full
    std::optional<double> exposure;                 // EV, added to the brightness
    std::optional<RawWhiteTemperature> temperature; // wins over the white-balance flags
    std::optional<RawTone> tone;

    // Each choice `later` sets replaces this one's.
    void OverrideWith(const RawDevelopment& later);
    bool Empty() const;
    bool operator==(const RawDevelopment&) const = default;
};

// Limits of the numeric choices.
inline constexpr double kRawExposureLimit = 3.0;
inline constexpr double kRawDenoiseMax = 2000.0;
inline constexpr double kRawKelvinMin = 2000.0;
inline constexpr double kRawKelvinMax = 25000.0;
inline constexpr double kRawTintMin = 0.5;
inline constexpr double kRawTintMax = 2.0;

// Names used in settings files, on the command line and in the record.
std::string_view RawDemosaicName(RawDemosaic method);
std::optional<RawDemosaic> ParseRawDemosaic(std::string_view name);
std::span<const RawDemosaic> RawDemosaicMethods();
std::string_view RawHighlightsName(RawHighlights mode);
std::optional<RawHighlights> ParseRawHighlights(std::string_view name);
std::string_view RawToneName(RawTone tone);
std::optional<RawTone> ParseRawTone(std::string_view name);

// The noise levels the window offers, as wavelet thresholds: none, light, medium, strong.
inline constexpr double kRawDenoiseLevels[] = {0, 100, 250, 500};

// Checks one choice's text; a bad value throws PelmoraError(InvalidArgument) whose message
// says what `what` (a key or an option) was given and what it takes.
RawDemosaic RawDemosaicFromText(std::string_view text, std::string_view what);
RawHighlights RawHighlightsFromText(std::string_view text, std::string_view what);
RawTone RawToneFromText(std::string_view text, std::string_view what);
double RawNumberFromText(std::string_view text, double low, double high, std::string_view what);

// Puts every choice into the record's RAW fields, the unset ones at their defaults, so that a
// picture never inherits the choices of the one loaded before it.
void ApplyRawDevelopment(const RawDevelopment& development, TIOParamsVals& params);

} // namespace pelmora
