/*
 * Builds the name and value rows of the EXIF panel from a picture's metadata record. exifPanelRows
 * lists the rows in a fixed order; a field without a value keeps its row with an empty text.
 * Number rows pass through HeldTags, which tells a stored value from one never set, and through a
 * formatter for their unit. Text rows are cut at the first zero byte.
 */
#include "convert/exif_panel_rows.h"

#include "metadata/io_params_keys.h"
#include "metadata/io_params_vals.h"

#include "metadata/exif_source_tags.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pelmora {

namespace {

// Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 is stored as 0.30000000000000004
// and shows as "0.3".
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
    // An unlisted code gives an empty value, even when the file holds the tag.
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

// A list control shows a text up to its first zero byte.
std::string shown(const std::string& text)
{
    // Without a zero byte find answers npos, and substr then takes the whole text.
    return text.substr(0, text.find('\0'));
}

// Takes bare digits with no point or exponent, so the zeros dropped carry no place value; the
// caller keeps the exponent apart.
std::string trimZeros(std::string digits)
{
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits;
}

// Tags of the EXIF directory behind the panel's number rows.
constexpr uint16_t kExposureTime = 33434;
constexpr uint16_t kFNumber = 33437;
constexpr uint16_t kIsoSpeed = 34855;
constexpr uint16_t kExposureBias = 37380;
constexpr uint16_t kMeteringMode = 37383;
constexpr uint16_t kFocalLength = 37386;
constexpr uint16_t kExposureMode = 41986;
constexpr uint16_t kWhiteBalance = 41987;
constexpr uint16_t kLensModel = 42036;

// Whether the file held the tag behind a field. A record read from a file knows its tags; one
// filled otherwise (a RAW plug-in's record) counts a field as held when it is not at its reset
// value.
struct HeldTags {
    // A reference, so the record has to outlive this object.
    const TIOParamsVals& p;

    bool has(uint16_t tag, bool valueSet) const
    {
        if (p.EXIF_SourceTags.empty())
            return valueSet;
        // With source tags the value itself does not count: a stored exposure bias of 0 shows as
        // "0 eV", while the same 0 in a record without tags leaves the row blank.
        return p.EXIF_SourceTags.find(ExifDirKind::Exif, tag) != nullptr;
    }
};

// The text is an argument and so is built before `held` is looked at. The formatters therefore
// also run for fields that were never set, and must cope with reset values such as 0.
std::string blankUnless(bool held, const std::string& text)
{
    return held ? text : std::string();
}

std::string meteringRow(const HeldTags& held, int mode)
{
    return blankUnless(held.has(kMeteringMode, mode != 0), meteringText(mode));
}

std::string exposureModeRow(const HeldTags& held, int mode)
{
    // The reset value is -1 here and for the white balance, because 0 is a real setting (auto) in
    // both.
    return blankUnless(held.has(kExposureMode, mode != -1), exposureModeText(mode));
}

std::string whiteBalanceRow(const HeldTags& held, int balance)
{
    return blankUnless(held.has(kWhiteBalance, balance != -1),
        balance == 0 ? "Auto white balance" : "Manual white balan");
}

std::string isoRow(const HeldTags& held, int iso)
{
    return blankUnless(held.has(kIsoSpeed, iso != 0), std::to_string(iso));
}

std::string lensModel(const TIOParamsVals& p)
{
    const ExifSourceEntry* entry = p.EXIF_SourceTags.find(ExifDirKind::Exif, kLensModel);
    // Type 2 is ASCII text. The lens is taken straight from the source tags, so a record without
    // them has an empty lens row.
    if (entry == nullptr || entry->type != 2)
        return {};
    std::string text = shown(std::string(entry->value.begin(), entry->value.end()));
    // Padding spaces are trimmed after the cut at the zero byte; before it, the zero would hide
    // them from this loop.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string descriptionText(const TIOParamsVals& p)
{
    const std::string exif = shown(p.EXIF_IMAGEDESCRIPTION);
    // The test follows the cut, so an EXIF description that begins with a zero byte also gives way
    // to the TIFF one.
    return exif.empty() ? shown(p.TIFF_IMAGEDESCRIPTION) : exif;
}

} // namespace

// Lays a number out from its digits and decimal exponent. Exponents from -5 to 14 give plain
// notation, others scientific: 1234.5 has digits "12345" and exponent 3, so four digits go before
// the point, while 1.5e-7 becomes "1.5E-7".
std::string formatGeneralNumber(double value)
{
    // Zero is handled here because trimming its digits would leave nothing to print, and
    // infinities and NaN have no digits at all.
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? "0" : (std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF"));
    // 15 significant digits, rounded once, then laid out.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", kSignificantDigits - 1, value);
    const std::string text = buf;
    const size_t e = text.find('e');
    // Taken from the rounded text, so a carry is counted: 999999999999999.9 rounds to
    // 1.00000000000000e+15 and prints as "1E15".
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
            // For 0.00125 the exponent is -3, so two zeros go before the digits "125".
            out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        } else {
            const auto intDigits = static_cast<size_t>(exponent + 1);
            // Puts back trailing zeros that belong to the whole part: 1200 has digits "12" and
            // needs four, so "00" is added.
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

namespace {

std::string fixedNumber(double value, int decimals)
{
    char buf[64];
    // std::to_chars ignores the locale, so the decimal sign is always a point. A value too long
    // for the buffer, such as 1e100, falls back to the general form.
    const auto result
        = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(buf, result.ptr) : formatGeneralNumber(value);
}

std::string withoutPointZero(std::string text)
{
    if (text.size() > 2 && text.ends_with(".0"))
        text.resize(text.size() - 2);
    return text;
}

std::string exposureTimeText(double seconds)
{
    // Cameras count in fractions up to a quarter second and in tenths from 0.3 s on.
    if (seconds > 0 && seconds < 0.25001)
        return "1/" + std::to_string(static_cast<long long>(0.5 + 1.0 / seconds)) + " s";
    // Whole seconds lose their decimal, 2 giving "2 s", while 0.3 stays "0.3 s".
    return withoutPointZero(fixedNumber(seconds, 1)) + " s";
}

std::string fNumberText(double fNumber)
{
    // Written as a negation so that NaN takes this path as well as zero and negative values.
    if (!(fNumber > 0))
        return "F" + formatGeneralNumber(fNumber);
    // Two decimals below 1 keep F0.95 from being rounded to one digit; 8 shows as "F8.0".
    return "F" + fixedNumber(fNumber, fNumber < 1 ? 2 : 1);
}

std::string focalLengthText(double millimetres)
{
    return fixedNumber(millimetres, 1) + " mm";
}

std::string exposureBiasText(double ev)
{
    // Thirds and halves of a stop as the camera's dial shows them; the tiny lift keeps -1/3
    // stored as -0.33 from falling to the next fraction down.
    const double value = ev * 1.00001;
    const auto whole = [](double v) { return static_cast<long long>(v); };
    // Adds the plus sign alone, since std::to_string already writes the minus.
    const auto sign = [](long long n) { return n > 0 ? "+" : ""; };
    std::string text;
    // Tested first because the branches below divide by the value. They go from whole stops to
    // halves to thirds, so that 1 shows as "+1" and not "+2/2". Each cuts the scaled value to a
    // whole number and accepts it if little was lost: 1.5 fails as 1 / 1.5, then doubles to
    // 3.00003, and 3 / 3.00003 passes, giving "+3/2 eV".
    if (value == 0) {
        text = "0";
    } else if (static_cast<double>(whole(value)) / value > 0.999) {
        text = sign(whole(value)) + std::to_string(whole(value));
    } else if (static_cast<double>(whole(value * 2)) / (value * 2) > 0.999) {
        text = sign(whole(value * 2)) + std::to_string(whole(value * 2)) + "/2";
    } else if (static_cast<double>(whole(value * 3)) / (value * 3) > 0.999) {
        text = sign(whole(value * 3)) + std::to_string(whole(value * 3)) + "/3";
    } else {
        char buf[32];
        const auto result
            = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 3);
        // Biases that fit no fraction keep three significant digits: 0.7 shows as "+0.7 eV".
        text = (value > 0 ? "+" : "") + std::string(buf, result.ptr);
    }
    return text + " eV";
}

} // namespace

std::vector<ExifPanelRow> exifPanelRows(const TIOParamsVals& p)
{
    const HeldTags held {p};
    const double exposure = p.EXIF_EXPOSURETIME;
    const double fNumber = p.EXIF_FNUMBER;
    const double focal = p.EXIF_FOCALLENGTH;
    const double bias = p.EXIF_EXPOSUREBIASVALUE;
    // The XP fields hold wide text, so they are converted before the cut at the zero byte.
    return {
        {"Make", shown(p.EXIF_MAKE)},
        {"Model", shown(p.EXIF_MODEL)},
        {"Lens", lensModel(p)},
        {"Software", shown(p.EXIF_SOFTWARE)},
        {"Date/Time", shown(p.EXIF_DATETIME)},
        {"Date/Time Original", shown(p.EXIF_DATETIMEORIGINAL)},
        {"Shutter Speed",
            blankUnless(held.has(kExposureTime, exposure > 0), exposureTimeText(exposure))},
        {"F-Number", blankUnless(held.has(kFNumber, fNumber > 0), fNumberText(fNumber))},
        {"White Balance", whiteBalanceRow(held, p.EXIF_WHITEBALANCE)},
        {"Focal Length", blankUnless(held.has(kFocalLength, focal > 0), focalLengthText(focal))},
        {"Exposure Bias Value",
            blankUnless(held.has(kExposureBias, bias != 0), exposureBiasText(bias))},
        {"Metering Mode", meteringRow(held, p.EXIF_METERINGMODE)},
        {"ISO", isoRow(held, p.GetEXIF_ISOSpeedRatings(1))},
        {"Exposure Mode", exposureModeRow(held, p.EXIF_EXPOSUREMODE)},
        {"Copyright", shown(p.EXIF_COPYRIGHT)},
        {"Artist", shown(p.EXIF_ARTIST)},
        {"Description", descriptionText(p)},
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
