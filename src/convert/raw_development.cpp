/*
 * Translates RAW development choices to and from their text names, checks text given for a choice,
 * and copies a set of choices into the picture's record. One constant table per enum serves both
 * directions, so a name that a Name function returns is one the matching Parse and FromText
 * functions accept. The Parse functions answer an unknown name with nothing, while the FromText
 * functions trim blanks first and throw an error listing the accepted names.
 */
#include "convert/raw_development.h"

#include "core/pelmora_error.h"
#include "metadata/io_params_vals.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace pelmora {

namespace {

template <typename E> struct NamedChoice {
    E value;
    std::string_view name;
};

constexpr std::array<NamedChoice<RawDemosaic>, 7> kDemosaicNames = {{
    {RawDemosaic::Bilinear, "bilinear"},
    {RawDemosaic::Vng, "vng"},
    {RawDemosaic::Ppg, "ppg"},
    {RawDemosaic::Ahd, "ahd"},
    {RawDemosaic::Dcb, "dcb"},
    {RawDemosaic::Dht, "dht"},
    {RawDemosaic::Aahd, "aahd"},
}};
// The same methods as plain values, since a span over the name table would expose pairs. A new
// method has to be added here as well as to the names.
constexpr std::array<RawDemosaic, 7> kDemosaicMethods = {RawDemosaic::Bilinear, RawDemosaic::Vng,
    RawDemosaic::Ppg, RawDemosaic::Ahd, RawDemosaic::Dcb, RawDemosaic::Dht, RawDemosaic::Aahd};

constexpr std::array<NamedChoice<RawHighlights>, 4> kHighlightNames = {{
    {RawHighlights::Clip, "clip"},
    {RawHighlights::Unclip, "unclip"},
    {RawHighlights::Blend, "blend"},
    {RawHighlights::Rebuild, "rebuild"},
}};

constexpr std::array<NamedChoice<RawTone>, 2> kToneNames = {{
    {RawTone::Classic, "classic"},
    {RawTone::Accurate, "accurate"},
}};

template <typename E, size_t N>
std::string_view nameOf(const std::array<NamedChoice<E>, N>& table, E value)
{
    for (const auto& entry : table)
        if (entry.value == value)
            return entry.name;
    // A value outside the table, such as one cast from an integer, gets the first entry's name, so
    // the result is never empty.
    return table[0].name;
}

// Matching is exact and case-sensitive: "ahd" is found, "AHD" and " ahd" are not.
template <typename E, size_t N>
std::optional<E> parse(const std::array<NamedChoice<E>, N>& table, std::string_view name)
{
    for (const auto& entry : table)
        if (entry.name == name)
            return entry.value;
    return std::nullopt;
}

template <typename E, size_t N>
E fromText(const std::array<NamedChoice<E>, N>& table, std::string_view text, std::string_view what)
{
    if (const auto value = parse(table, text))
        return *value;
    std::string names;
    for (const auto& entry : table)
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    throw PelmoraError(ErrorCode::InvalidArgument,
        std::string(what) + ": '" + std::string(text) + "' is not one of " + names);
}

// Strips spaces and tabs only, and returns a view into the caller's text, which must outlive it.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

void RawDevelopment::OverrideWith(const RawDevelopment& later)
{
    // An unset optional is skipped rather than copied, so it cannot erase a choice made earlier:
    // exposure 1 here and only denoise 100 in `later` leaves both set. Kelvin and tint travel as
    // one pair.
    auto take = [](auto& mine, const auto& theirs) {
        if (theirs)
            mine = theirs;
    };
    take(demosaic, later.demosaic);
    take(highlights, later.highlights);
    take(denoise, later.denoise);
    take(fbdd, later.fbdd);
    take(exposure, later.exposure);
    take(temperature, later.temperature);
    take(tone, later.tone);
}

// A choice set to its neutral value, such as exposure 0, is still set, so it makes this false.
bool RawDevelopment::Empty() const
{
    return *this == RawDevelopment {};
}

std::string_view RawDemosaicName(RawDemosaic method)
{
    return nameOf(kDemosaicNames, method);
}

std::optional<RawDemosaic> ParseRawDemosaic(std::string_view name)
{
    return parse(kDemosaicNames, name);
}

std::span<const RawDemosaic> RawDemosaicMethods()
{
    return kDemosaicMethods;
}

std::string_view RawHighlightsName(RawHighlights mode)
{
    return nameOf(kHighlightNames, mode);
}

std::optional<RawHighlights> ParseRawHighlights(std::string_view name)
{
    return parse(kHighlightNames, name);
}

std::string_view RawToneName(RawTone tone)
{
    return nameOf(kToneNames, tone);
}

std::optional<RawTone> ParseRawTone(std::string_view name)
{
    return parse(kToneNames, name);
}

RawDemosaic RawDemosaicFromText(std::string_view text, std::string_view what)
{
    return fromText(kDemosaicNames, trimmed(text), what);
}

RawHighlights RawHighlightsFromText(std::string_view text, std::string_view what)
{
    return fromText(kHighlightNames, trimmed(text), what);
}

RawTone RawToneFromText(std::string_view text, std::string_view what)
{
    return fromText(kToneNames, trimmed(text), what);
}

double RawNumberFromText(std::string_view text, double low, double high, std::string_view what)
{
    const std::string_view number = trimmed(text);
    double value = 0;
    const char* first = number.data();
    const char* last = number.data() + number.size();
    // std::from_chars takes a minus sign but no plus, so "+1.5" is read from the "1".
    if (first != last && *first == '+')
        ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    auto limits = [&] {
        char low_[32], high_[32];
        auto l = std::to_chars(low_, low_ + sizeof(low_), low);
        auto h = std::to_chars(high_, high_ + sizeof(high_), high);
        return std::string(low_, l.ptr) + " to " + std::string(high_, h.ptr);
    };
    // Trailing text as in "100px" stops the parse early and is refused. Infinity and NaN parse as
    // numbers, so they are refused here; NaN would pass the range test below, as both comparisons
    // are false for it.
    if (first == last || ec != std::errc() || end != last || !std::isfinite(value))
        throw PelmoraError(ErrorCode::InvalidArgument,
            std::string(what) + ": '" + std::string(text) + "' is not a number (" + limits() + ")");
    if (value < low || value > high)
        throw PelmoraError(ErrorCode::InvalidArgument,
            std::string(what) + ": " + std::string(number) + " is out of range (" + limits() + ")");
    return value;
}

void ApplyRawDevelopment(const RawDevelopment& development, TIOParamsVals& params)
{
    // An unset demosaic is recorded as an empty string, which stays distinct from a chosen
    // "bilinear"; the highlights and tone fields get their default's name instead.
    params.RAW_DEMOSAIC
        = development.demosaic ? std::string(RawDemosaicName(*development.demosaic)) : "";
    params.RAW_HIGHLIGHTS
        = std::string(RawHighlightsName(development.highlights.value_or(RawHighlights::Clip)));
    params.RAW_DENOISE = development.denoise.value_or(0.0);
    params.RAW_FBDD = development.fbdd.value_or(0);
    params.RAW_EXPOSURE = development.exposure.value_or(0.0);
    // Kelvin 0 with tint 1 records that no temperature was chosen.
    params.RAW_WBTEMPERATURE = development.temperature ? development.temperature->kelvin : 0.0;
    params.RAW_WBTINT = development.temperature ? development.temperature->tint : 1.0;
    params.RAW_TONE = std::string(RawToneName(development.tone.value_or(RawTone::Classic)));
}

} // namespace pelmora
