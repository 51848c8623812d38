/*
 * Turns the texts of the host's record into a RawOptions value. Two tables tie each key to a
 * member, so one loop per type reads most options, and the few named or whole-number choices are
 * read after them. Each parser receives a fallback, so a bad entry costs only that option.
 */
#include "rawlib/rawlib_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace rawlib {

namespace {

// An absent key keeps the fallback, but any other unrecognised text is false: "yes" switches off
// even an option that is on by default.
bool parseBool(const std::string& text, bool fallback)
{
    if (text.empty() || text == "INVALID PROPERTY")
        return fallback;
    std::string upper;
    for (char c : text)
        upper += static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
    return upper == "1" || upper == "TRUE" || upper == "T";
}

// Trailing text is ignored, so "2.5 EV" gives 2.5. from_chars expects a point whatever the locale
// and does not skip blanks, hence the loop. It also accepts "inf" and "nan", which must be refused
// before clamping. The fallback is returned as it is, unclamped.
double parseDouble(const std::string& text, double fallback, double low, double high)
{
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first < last && *first == ' ')
        ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end == first || !std::isfinite(value))
        return fallback;
    return std::clamp(value, low, high);
}

struct BoolKey {
    const char* key;
    bool RawOptions::*field;
};

struct DoubleKey {
    const char* key;
    double RawOptions::*field;
    double low;
    double high;
};

constexpr BoolKey kBoolKeys[] = {
    {"RAW_HALFSIZE", &RawOptions::halfSize},
    {"RAW_QUICKINTERPOLATE", &RawOptions::quickInterpolate},
    {"RAW_USEAUTOWB", &RawOptions::useAutoWB},
    {"RAW_USECAMERAWB", &RawOptions::useCameraWB},
    {"RAW_FOURCOLORRGB", &RawOptions::fourColorRGB},
    {"RAW_GETEXIFTHUMBNAIL", &RawOptions::getExifThumbnail},
    {"RAW_AUTOADJUSTCOLORS", &RawOptions::autoAdjustColors},
    {"ISNATIVEPIXELFORMAT", &RawOptions::sixteenBits},
};

// The limits bind only numbers the host supplied. RAW_PREVIEWLEASTSIDE shows the difference: left
// out it stays 0, meaning not asked, while a supplied "0" is raised to 1.
constexpr DoubleKey kDoubleKeys[] = {
    {"RAW_GAMMA", &RawOptions::gamma, 0.1, 3.0},
    {"RAW_BRIGHT", &RawOptions::bright, 0.05, 100.0},
    {"RAW_REDSCALE", &RawOptions::redScale, 0.01, 100.0},
    {"RAW_BLUESCALE", &RawOptions::blueScale, 0.01, 100.0},
    {"RAW_PREVIEWLEASTSIDE", &RawOptions::previewLeastSide, 1.0, 65535.0},
    {"RAW_DENOISE", &RawOptions::denoise, 0.0, 2000.0},
    {"RAW_EXPOSURE", &RawOptions::exposure, -3.0, 3.0},
    {"RAW_WBTEMPERATURE", &RawOptions::wbTemperature, 0.0, 25000.0},
    {"RAW_WBTINT", &RawOptions::wbTint, 0.5, 2.0},
};

struct NamedCode {
    const char* name;
    int code;
};

// LibRaw's interpolation quality codes (those LibRaw 0.20 has without its demosaic packs).
constexpr NamedCode kDemosaicCodes[]
    = {{"bilinear", 0}, {"vng", 1}, {"ppg", 2}, {"ahd", 3}, {"dcb", 4}, {"dht", 11}, {"aahd", 12}};

// LibRaw's highlight modes; rebuilding takes the middle of its 3..9 range, which trades the
// rebuilt area's colour against its detail.
constexpr NamedCode kHighlightCodes[] = {{"clip", 0}, {"unclip", 1}, {"blend", 2}, {"rebuild", 5}};

// The match is exact and case-sensitive, so "AHD" gets the fallback.
template <size_t N> int codeOf(const NamedCode (&table)[N], const std::string& name, int fallback)
{
    for (const auto& entry : table)
        if (name == entry.name)
            return entry.code;
    return fallback;
}

} // namespace

RawOptions RawOptions::fromHost(const HostCallbacks& host)
{
    RawOptions options;
    // The member's present value is still its default, which makes it the fallback.
    for (const auto& entry : kBoolKeys)
        options.*entry.field = parseBool(host.parameter(entry.key), options.*entry.field);
    for (const auto& entry : kDoubleKeys) {
        options.*entry.field
            = parseDouble(host.parameter(entry.key), options.*entry.field, entry.low, entry.high);
    }
    options.demosaic = codeOf(kDemosaicCodes, host.parameter("RAW_DEMOSAIC"), -1);
    options.highlight = codeOf(kHighlightCodes, host.parameter("RAW_HIGHLIGHTS"), 0);
    // The fraction is dropped after parsing, so "1.9" selects 1.
    options.fbdd
        = std::clamp(static_cast<int>(parseDouble(host.parameter("RAW_FBDD"), 0, 0, 2)), 0, 2);
    options.accurateTone = host.parameter("RAW_TONE") == "accurate";
    return options;
}

} // namespace rawlib
