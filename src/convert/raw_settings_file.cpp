/*
 * Keeps a picture's RAW settings in a profile file beside the image and puts them into a loading
 * record. WriteRawSettings loads the existing file, sets keys in memory and saves once at the end;
 * ReadRawSettings turns the section back into a RawSettings, which ApplyRawSettings merges with a
 * run's choices. Neither reading nor applying limits the brightness, so a caller that needs the
 * limit calls EnforceRawBrightRange as well. One table of development keys drives both writing and
 * reading.
 */
#include "convert/raw_settings_file.h"

#include "convert/private_profile_file.h"
#include "core/pelmora_error.h"
#include "metadata/io_params_vals.h"

#include <charconv>
#include <cmath>

namespace pelmora {

namespace {

constexpr const char* kRawSection = "RAW Option";

const char* yesNo(bool value)
{
    return value ? "yes" : "no";
}

std::string shutterSpeedText(double exposureTime)
{
    // Written this way round, the test also catches NaN, which gives an empty text like zero and
    // negative times. An exposure of 0.004 s gives "1/250 s".
    if (!(exposureTime > 0))
        return {};
    return "1/" + RawSettingsDecimal(1.0 / exposureTime) + " s";
}

// A lone comma becomes the decimal point only when the text has no point: "1,5" reads as 1.5,
// while "1,2,3" and "1,234.5" keep their commas and are refused because the parse stops at the
// first one. Blank text is refused too.
double parseBright(const std::string& text, const std::filesystem::path& file)
{
    std::string normal = text;
    if (normal.find('.') == std::string::npos) {
        const auto comma = normal.find(',');
        if (comma != std::string::npos && normal.find(',', comma + 1) == std::string::npos)
            normal[comma] = '.';
    }
    size_t first = normal.find_first_not_of(" \t");
    size_t last = normal.find_last_not_of(" \t");
    double value = 0;
    if (first != std::string::npos) {
        const char* begin = normal.data() + first;
        const char* end = normal.data() + last + 1;
        if (*begin == '+')
            ++begin;
        auto [stop, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc() && stop == end && std::isfinite(value))
            return value;
    }
    throw PelmoraError(ErrorCode::CorruptData, "'" + text + "' is not a valid floating point value",
        file.string());
}

// The development keys, in the order the writer writes them.
enum class DevelopmentKey {
    Demosaic,
    Highlights,
    Denoise,
    Fbdd,
    Exposure,
    Temperature,
    Tint,
    Tone
};
struct DevelopmentKeyText {
    DevelopmentKey key;
    const char* name;
    const char* neutral; // what an unset choice is written as when the key is already there
};
// Temperature has to stand before tint, because the reader attaches a tint only to a temperature
// it has already read. Each neutral text must be one the reader accepts, since a file holding it
// is read back later.
constexpr DevelopmentKeyText kDevelopmentKeys[] = {
    {DevelopmentKey::Demosaic, "demosaic", "bilinear"},
    {DevelopmentKey::Highlights, "highlights", "clip"},
    {DevelopmentKey::Denoise, "denoise", "0"},
    {DevelopmentKey::Fbdd, "fbdd", "0"},
    {DevelopmentKey::Exposure, "exposure", "0"},
    {DevelopmentKey::Temperature, "temperature", "0"},
    {DevelopmentKey::Tint, "tint", "1"},
    {DevelopmentKey::Tone, "tone", "classic"},
};

// The text of a set choice, or nothing.
std::optional<std::string> developmentText(const RawDevelopment& d, DevelopmentKey key)
{
    switch (key) {
    case DevelopmentKey::Demosaic:
        return d.demosaic ? std::optional(std::string(RawDemosaicName(*d.demosaic))) : std::nullopt;
    case DevelopmentKey::Highlights:
        return d.highlights ? std::optional(std::string(RawHighlightsName(*d.highlights)))
                            : std::nullopt;
    case DevelopmentKey::Denoise:
        return d.denoise ? std::optional(RawSettingsDecimal(*d.denoise)) : std::nullopt;
    case DevelopmentKey::Fbdd:
        return d.fbdd ? std::optional(std::to_string(*d.fbdd)) : std::nullopt;
    case DevelopmentKey::Exposure:
        return d.exposure ? std::optional(RawSettingsDecimal(*d.exposure)) : std::nullopt;
    case DevelopmentKey::Temperature:
        return d.temperature ? std::optional(RawSettingsDecimal(d.temperature->kelvin))
                             : std::nullopt;
    case DevelopmentKey::Tint:
        return d.temperature ? std::optional(RawSettingsDecimal(d.temperature->tint))
                             : std::nullopt;
    case DevelopmentKey::Tone:
        return d.tone ? std::optional(std::string(RawToneName(*d.tone))) : std::nullopt;
    }
    return std::nullopt;
}

// No INI value can hold a control character, so this never reads back from a file.
constexpr const char* kAbsent = "\x01"
                                "absent";

void writeDevelopment(PrivateProfileFile& profile, const RawDevelopment& development)
{
    for (const auto& entry : kDevelopmentKeys) {
        if (auto text = developmentText(development, entry.key))
            profile.set(kRawSection, entry.name, *text);
        else if (profile.get(kRawSection, entry.name, kAbsent) != kAbsent)
            profile.set(kRawSection, entry.name, entry.neutral);
    }
}

void readDevelopmentKey(
    const PrivateProfileFile& profile, const DevelopmentKeyText& entry, RawDevelopment& d)
{
    const std::string text = profile.get(kRawSection, entry.name, kAbsent);
    if (text == kAbsent)
        return;
    const std::string what = std::string("[") + kRawSection + "] " + entry.name;
    switch (entry.key) {
    case DevelopmentKey::Demosaic:
        d.demosaic = RawDemosaicFromText(text, what);
        break;
    case DevelopmentKey::Highlights:
        d.highlights = RawHighlightsFromText(text, what);
        break;
    case DevelopmentKey::Denoise:
        d.denoise = RawNumberFromText(text, 0, kRawDenoiseMax, what);
        break;
    case DevelopmentKey::Fbdd: {
        // Read as a floating-point number, so "1.0" is accepted as 1 and "1.5" is refused by the
        // whole-number test below.
        const double level = RawNumberFromText(text, 0, 2, what);
        if (level != std::floor(level))
            throw PelmoraError(
                ErrorCode::InvalidArgument, what + ": '" + text + "' is not 0, 1 or 2");
        d.fbdd = static_cast<int>(level);
        break;
    }
    case DevelopmentKey::Exposure:
        d.exposure = RawNumberFromText(text, -kRawExposureLimit, kRawExposureLimit, what);
        break;
    case DevelopmentKey::Temperature:
        // The first check starts at 0 because 0 means no temperature and leaves the choice unset.
        // A value such as 1500 passes it, and the second call is made only to throw with the real
        // limits, 2000 to 25000.
        if (const double kelvin = RawNumberFromText(text, 0, kRawKelvinMax, what); kelvin != 0) {
            if (kelvin < kRawKelvinMin)
                RawNumberFromText(text, kRawKelvinMin, kRawKelvinMax, what);
            d.temperature = RawWhiteTemperature {kelvin, d.temperature ? d.temperature->tint : 1.0};
        }
        break;
    case DevelopmentKey::Tint:
        // Without a temperature there is nothing to hold the tint, but it is still checked, so a
        // bad value is reported either way.
        if (d.temperature)
            d.temperature->tint = RawNumberFromText(text, kRawTintMin, kRawTintMax, what);
        else
            RawNumberFromText(text, kRawTintMin, kRawTintMax, what);
        break;
    case DevelopmentKey::Tone:
        d.tone = RawToneFromText(text, what);
        break;
    }
}

RawDevelopment readDevelopment(const PrivateProfileFile& profile, const std::filesystem::path& file)
{
    RawDevelopment development;
    // The checks throw InvalidArgument without knowing the file; rethrowing keeps their reason and
    // adds the file under CorruptData. The first bad key ends the read, and no partly filled
    // result is returned.
    try {
        for (const auto& entry : kDevelopmentKeys)
            readDevelopmentKey(profile, entry, development);
    } catch (const PelmoraError& error) {
        throw PelmoraError(ErrorCode::CorruptData, error.reason(), file.string());
    }
    return development;
}

} // namespace

// Tests the flags in the reverse of the order ApplyRawSettings applies them, so both let the later
// one win: dwb and cwb both set gives Camera.
std::optional<RawWhiteBalance> RawSettings::whiteBalance() const
{
    if (cwb)
        return RawWhiteBalance::Camera;
    if (awb)
        return RawWhiteBalance::Automatic;
    if (dwb)
        return RawWhiteBalance::Default;
    return std::nullopt;
}

std::filesystem::path RawSettingsPath(const std::filesystem::path& image)
{
    std::filesystem::path file = image;
    return file.replace_extension(".pmz");
}

std::string RawSettingsDecimal(double value)
{
    char text[64];
    // std::to_chars ignores the locale, so the separator is always a point. Fifteen digits hide
    // binary rounding: 0.1 + 0.2 gives "0.3". Very large values come out with an exponent, 1e20 as
    // "1e+20", which parseBright can read.
    auto [end, ec]
        = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 15);
    if (ec != std::errc())
        return "0";
    return std::string(text, end);
}

void WriteRawSettings(const std::filesystem::path& image, const TIOParamsVals& shown,
    RawWhiteBalance whiteBalance, double bright, const std::string& software,
    const RawDevelopment& development)
{
    const std::filesystem::path file = RawSettingsPath(image);
    PrivateProfileFile profile(file);
    profile.loadForUpdate();
    // All three flags are written, one "yes" and two "no". Without the "no" entries an old "yes"
    // would stay in the file, and a missing cwb would read as set.
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } entries[] = {
        {"EXIF info", "Software", software},
        {"EXIF info", "Camera Make", shown.EXIF_MAKE},
        {"EXIF info", "Camera Model", shown.EXIF_MODEL},
        {"EXIF info", "Copyright", shown.EXIF_COPYRIGHT},
        {"EXIF info", "Date/Time Original", shown.EXIF_DATETIMEORIGINAL},
        {"info", "Shutter Speed", shutterSpeedText(shown.EXIF_EXPOSURETIME)},
        {"info", "F-Number", "F" + RawSettingsDecimal(shown.EXIF_FNUMBER)},
        {kRawSection, "dwb", yesNo(whiteBalance == RawWhiteBalance::Default)},
        {kRawSection, "awb", yesNo(whiteBalance == RawWhiteBalance::Automatic)},
        {kRawSection, "cwb", yesNo(whiteBalance == RawWhiteBalance::Camera)},
        {kRawSection, "bright", RawSettingsDecimal(bright)},
    };
    for (const auto& entry : entries)
        profile.set(entry.section, entry.key, entry.value);
    writeDevelopment(profile, development);
    profile.save();
}

RawSettings ReadRawSettings(const std::filesystem::path& image)
{
    const std::filesystem::path file = RawSettingsPath(image);
    PrivateProfileFile profile(file);
    profile.loadForReading();
    RawSettings settings;
    const struct {
        const char* key;
        bool RawSettings::*field;
    } flags[] = {
        {"dwb", &RawSettings::dwb},
        {"awb", &RawSettings::awb},
        {"cwb", &RawSettings::cwb},
    };
    for (const auto& flag : flags) {
        const std::string text = profile.get(kRawSection, flag.key, kAbsent);
        settings.whiteBalanceNamed |= text != kAbsent;
        // A missing flag keeps its default by taking the default's own text. With only awb=yes in
        // the file, cwb stays true, and the later flag wins.
        settings.*flag.field = (text == kAbsent ? yesNo(settings.*flag.field) : text) == "yes";
    }
    settings.bright = parseBright(profile.get(kRawSection, "bright", "1"), file);
    settings.development = readDevelopment(profile, file);
    return settings;
}

void ApplyRawSettings(const RawSettings& settings, TIOParamsVals& params, const RawDevelopment& run,
    std::optional<RawWhiteBalance> runWhiteBalance)
{
    RawDevelopment development = run;
    // The file's white balance, named by flag or by temperature, is the one that counts.
    if (settings.whiteBalanceNamed || settings.development.temperature)
        development.temperature.reset();
    // The file's choices go on last, so a run's exposure of 1 yields to a file's 0, while choices
    // the file lacks stay the run's.
    development.OverrideWith(settings.development);
    ApplyRawDevelopment(development, params);
    // The return matters: falling through to the flags would apply cwb, which is true by default,
    // over the run's choice. Default sets both fields to false.
    if (runWhiteBalance && !settings.whiteBalanceNamed) {
        params.RAW_USEAUTOWB = *runWhiteBalance == RawWhiteBalance::Automatic;
        params.RAW_USECAMERAWB = *runWhiteBalance == RawWhiteBalance::Camera;
        params.RAW_BRIGHT = settings.bright;
        return;
    }
    // Each step writes both fields, so a later flag fully replaces an earlier one: dwb and awb
    // together end with automatic on and camera off.
    const struct {
        bool set;
        bool autoWB;
        bool cameraWB;
    } steps[] = {
        {settings.dwb, false, false},
        {settings.awb, true, false},
        {settings.cwb, false, true},
    };
    for (const auto& step : steps) {
        if (!step.set)
            continue;
        params.RAW_USEAUTOWB = step.autoWB;
        params.RAW_USECAMERAWB = step.cameraWB;
    }
    params.RAW_BRIGHT = settings.bright;
}

void EnforceRawBrightRange(const RawSettings& settings, const std::filesystem::path& image)
{
    constexpr double kLowest = 0.05;
    constexpr double kHighest = 100;
    // Both ends are allowed. The message spells the limits out as text, so it has to change with
    // the constants.
    if (settings.bright < kLowest || settings.bright > kHighest)
        throw PelmoraError(ErrorCode::CorruptData,
            "bright " + RawSettingsDecimal(settings.bright)
                + " is outside the brightness range 0.05 to 100",
            RawSettingsPath(image).string());
}

} // namespace pelmora
