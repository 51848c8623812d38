#include "convert/exif_panel_rows.h"

#include "metadata/io_params_keys.h"
#include "metadata/io_params_vals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pelmora {

namespace {

constexpr int kSignificantDigits = 15;

const char* meteringText(int mode)
{
    switch (mode) {
    case 0:
        return "means unknown";
    case 1:
        return "average";
    case 2:
        return "center weighted average";
    case 3:
        return "spot";
    case 4:
        return "multi-spot";
    case 5:
        return "multi-segment";
    case 6:
        return "partial";
    case 255:
        return "other";
    default:
        return "";
    }
}

// The value column shows the first item of the row: the name for the known modes, else the
// number (which is added after the name as an item of its own).
std::string exposureModeText(int mode)
{
    static const char* const kNames[] = {"Auto exposure", "Manual exposure", "Auto bracket"};
    if (mode >= 0 && mode <= 2)
        return kNames[mode];
    return std::to_string(mode);
}

std::string shutterSpeedText(double seconds)
{
    if (seconds > 0)
        return "1/" + formatGeneralNumber(1.0 / seconds) + " s";
    return " ";
}

// A list control shows a text up to its first zero byte.
std::string shown(const std::string& text)
{
    return text.substr(0, text.find('\0'));
}

std::string trimZeros(std::string digits)
{
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits;
}

} // namespace

std::string formatGeneralNumber(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? "0" : (std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF"));
    // 15 significant digits, rounded once, then laid out.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", kSignificantDigits - 1, value);
    const std::string text = buf;
    const size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    const bool negative = text[0] == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    digits = trimZeros(digits);
    std::string out = negative ? "-" : "";
    if (exponent >= -5 && exponent < kSignificantDigits) {
        if (exponent < 0) {
            out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        } else {
            const auto intDigits = static_cast<size_t>(exponent + 1);
            if (digits.size() <= intDigits)
                out += digits + std::string(intDigits - digits.size(), '0');
            else
                out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1)
        out += "." + digits.substr(1);
    out += exponent < 0 ? "E-" : "E";
    out += std::to_string(std::abs(exponent));
    return out;
}

std::vector<ExifPanelRow> exifPanelRows(const TIOParamsVals& p)
{
    return {
        {"Make", shown(p.EXIF_MAKE)},
        {"Model", shown(p.EXIF_MODEL)},
        {"Software", shown(p.EXIF_SOFTWARE)},
        {"Date/Time", shown(p.EXIF_DATETIME)},
        {"Date/Time Original", shown(p.EXIF_DATETIMEORIGINAL)},
        {"Shutter Speed", shutterSpeedText(p.EXIF_EXPOSURETIME)},
        {"F-Number", "F" + formatGeneralNumber(p.EXIF_FNUMBER)},
        {"White Balance", p.EXIF_WHITEBALANCE == 0 ? "Auto white balance" : "Manual white balan"},
        {"Focal Length", formatGeneralNumber(p.EXIF_FOCALLENGTH) + " mm"},
        {"Exposure Bias Value", formatGeneralNumber(p.EXIF_EXPOSUREBIASVALUE) + " eV"},
        {"Metering Mode", meteringText(p.EXIF_METERINGMODE)},
        {"ISO", std::to_string(p.GetEXIF_ISOSpeedRatings(1))},
        {"Exposure Mode", exposureModeText(p.EXIF_EXPOSUREMODE)},
        {"Copyright", shown(p.EXIF_COPYRIGHT)},
        {"Windows XP..........", "....................."},
        {"Author", shown(WideToSystemText(p.EXIF_XPAUTHOR))},
        {"Title", shown(WideToSystemText(p.EXIF_XPTITLE))},
        {"Subject", shown(WideToSystemText(p.EXIF_XPSUBJECT))},
        {"Keywords", shown(WideToSystemText(p.EXIF_XPKEYWORDS))},
        {"Comment", shown(WideToSystemText(p.EXIF_XPCOMMENT))},
        {"EXIF Version", shown(p.EXIF_EXIFVERSION)},
    };
}

} // namespace pelmora
