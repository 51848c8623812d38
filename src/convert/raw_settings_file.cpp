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
    if (!(exposureTime > 0))
        return {};
    return "1/" + RawSettingsDecimal(1.0 / exposureTime) + " s";
}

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

} // namespace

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
    auto [end, ec]
        = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 15);
    if (ec != std::errc())
        return "0";
    return std::string(text, end);
}

void WriteRawSettings(const std::filesystem::path& image, const TIOParamsVals& shown,
    RawWhiteBalance whiteBalance, double bright, const std::string& software)
{
    const std::filesystem::path file = RawSettingsPath(image);
    PrivateProfileFile profile(file);
    profile.loadForUpdate();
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
        const std::string fallback = yesNo(settings.*flag.field);
        settings.*flag.field = profile.get(kRawSection, flag.key, fallback) == "yes";
    }
    settings.bright = parseBright(profile.get(kRawSection, "bright", "1"), file);
    return settings;
}

void ApplyRawSettings(const RawSettings& settings, TIOParamsVals& params)
{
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
    if (settings.bright < kLowest || settings.bright > kHighest)
        throw PelmoraError(ErrorCode::CorruptData,
            "bright " + RawSettingsDecimal(settings.bright)
                + " is outside the brightness range 0.05 to 100",
            RawSettingsPath(image).string());
}

} // namespace pelmora
