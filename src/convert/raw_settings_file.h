#pragma once

#include "convert/raw_development.h"

#include <filesystem>
#include <optional>
#include <string>

namespace pelmora {

class TIOParamsVals;

// The white-balance choice of the viewer's three radio boxes.
enum class RawWhiteBalance {
    Default,   // raw_wb1 "Default  White balance": daylight
    Automatic, // raw_wb2 "Automatic white balance"
    Camera,    // raw_wb3 "Camera white balance"
};

// Section "RAW Option" of a per-image RAW settings file as read, with the readers' defaults
// for what is missing. A flag is set only by the exact, case-sensitive text "yes".
struct RawSettings {
    bool dwb = false;
    bool awb = false;
    bool cwb = true;
    double bright = 1.0;
    // Whether the file names any of dwb, awb, cwb (a run's own white balance yields to it).
    bool whiteBalanceNamed = false;
    // The keys beside those four; a missing key leaves its choice unset.
    RawDevelopment development;

    // The last of dwb, awb, cwb that is set (a later one wins), or nothing when none is.
    std::optional<RawWhiteBalance> whiteBalance() const;
};

// The settings file of an image: the file name's extension replaced by ".pmz" (a name
// without extension gets ".pmz" appended, so the file stays beside the image).
std::filesystem::path RawSettingsPath(const std::filesystem::path& image);

// The shortest decimal text with up to 15 significant digits, "." as separator: 1 -> "1",
// 1.5 -> "1.5", 1 / 0.004 -> "250".
std::string RawSettingsDecimal(double value);

// Writes the eleven keys for `image`, updating them in place and keeping every other key and
// section already in the file; the descriptive EXIF values come from `shown` (the record of the
// image on screen). After them come the keys of the development choices that are set ("demosaic",
// "highlights", "denoise", "fbdd", "exposure", "temperature", "tint", "tone"); one that is unset
// and already in the file is written back at its neutral value, so the file says what the user
// chose last. With no choice set the file is what the eleven keys alone make. The file is
// replaced in one step. A refused write throws
// PelmoraError(Io, "Unable to write to <settings file>").
void WriteRawSettings(const std::filesystem::path& image, const TIOParamsVals& shown,
    RawWhiteBalance whiteBalance, double bright, const std::string& software,
    const RawDevelopment& development = {});

// Reads section "RAW Option" for `image`; a missing file or key reads as the defaults. A
// "bright" value that is no number throws PelmoraError(CorruptData) naming the value. A comma
// is accepted as the decimal separator, as files written under such a locale hold it. A
// development key with a value it does not take throws PelmoraError(CorruptData) naming the key,
// the value and what it takes. A neutral value ("0" exposure, "0" temperature) reads as set at
// that value, except "temperature" 0, which leaves the white-balance flags in charge.
RawSettings ReadRawSettings(const std::filesystem::path& image);

// A batch hands `bright` to the RAW plug-in as read, and the plug-in would take the nearest end
// of its range (0.05 to 100) without a word: 1e308 would give a white picture. Throws
// PelmoraError(CorruptData) naming the settings file of `image` when the value is outside.
void EnforceRawBrightRange(const RawSettings& settings, const std::filesystem::path& image);

// Applies the white-balance flags in the order dwb, awb, cwb (a later set one overrides an
// earlier one; none set leaves RAW_USEAUTOWB and RAW_USECAMERAWB as they were) and sets
// RAW_BRIGHT to `bright` as read. The development choices are the run's (`run`) with the file's
// own on top of them; with `runWhiteBalance`, a file that names none of the flags (or is missing)
// takes the run's white balance instead of the readers' default.
void ApplyRawSettings(const RawSettings& settings, TIOParamsVals& params,
    const RawDevelopment& run = {}, std::optional<RawWhiteBalance> runWhiteBalance = {});

} // namespace pelmora
