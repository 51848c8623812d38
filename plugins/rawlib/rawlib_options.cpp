#include "rawlib/rawlib_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace rawlib {

namespace {

bool parseBool(const std::string& text, bool fallback)
{
    if (text.empty() || text == "INVALID PROPERTY")
        return fallback;
    std::string upper;
    for (char c : text)
        upper += static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
    return upper == "1" || upper == "TRUE" || upper == "T";
}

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

constexpr DoubleKey kDoubleKeys[] = {
    {"RAW_GAMMA", &RawOptions::gamma, 0.1, 3.0},
    {"RAW_BRIGHT", &RawOptions::bright, 0.05, 100.0},
    {"RAW_REDSCALE", &RawOptions::redScale, 0.01, 100.0},
    {"RAW_BLUESCALE", &RawOptions::blueScale, 0.01, 100.0},
    {"RAW_PREVIEWLEASTSIDE", &RawOptions::previewLeastSide, 1.0, 65535.0},
};

} // namespace

RawOptions RawOptions::fromHost(const HostCallbacks& host)
{
    RawOptions options;
    for (const auto& entry : kBoolKeys)
        options.*entry.field = parseBool(host.parameter(entry.key), options.*entry.field);
    for (const auto& entry : kDoubleKeys) {
        options.*entry.field
            = parseDouble(host.parameter(entry.key), options.*entry.field, entry.low, entry.high);
    }
    return options;
}

} // namespace rawlib
