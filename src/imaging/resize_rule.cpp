/*
 * Turns a short text such as "long:2048" into a resize rule, works out the output size a rule
 * gives a picture, and writes a rule back as text. Parsing and printing share one name table, so a
 * mode is spelled alike in both directions. The target size comes from a single factor applied to
 * both sides, after which a side the rule names is set to the rule's value. Nothing here keeps
 * state between calls.
 */
#include "imaging/resize_rule.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace pelmora {

namespace {

using Mode = TIEResizeRule::Mode;

struct ModeName {
    Mode mode;
    const char* name;
};

constexpr ModeName kModeNames[]
    = {{Mode::LongEdge, "long"}, {Mode::ShortEdge, "short"}, {Mode::Width, "width"},
        {Mode::Height, "height"}, {Mode::Megapixels, "mp"}, {Mode::Percent, "percent"}};

// The largest side a bitmap may have; a rule asking for more is refused while parsing.
constexpr double kMaxEdge = 1 << 20;

int scaled(int edge, double factor)
{
    return std::max(1, static_cast<int>(std::lround(edge * factor)));
}

// The factor the rule asks for, and the edge it names exactly (0 width, 1 height, -1 none).
std::pair<double, int> factorOf(int width, int height, const TIEResizeRule& rule)
{
    const bool landscape = width >= height;
    switch (rule.mode) {
    case Mode::LongEdge:
        // A square picture counts as landscape, so its long edge is the width and its short edge
        // the height. With 4000x3000 and long:2048 the factor is 0.512 and the width is the exact
        // edge.
        return {rule.value / std::max(width, height), landscape ? 0 : 1};
    case Mode::ShortEdge:
        return {rule.value / std::min(width, height), landscape ? 1 : 0};
    case Mode::Width:
        return {rule.value / width, 0};
    case Mode::Height:
        return {rule.value / height, 1};
    case Mode::Megapixels:
        // Area grows with the square of the factor, hence the root: 4000x3000 at 3 megapixels
        // gives sqrt(3 / 12) = 0.5. The cast keeps width * height from overflowing int.
        return {std::sqrt(rule.value * 1e6 / (static_cast<double>(width) * height)), -1};
    case Mode::Percent:
        return {rule.value / 100.0, -1};
    case Mode::None:
        break;
    }
    return {1.0, -1};
}

bool parseNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also accepts "inf" and "nan" and stops at the first character it can't use, so
    // finiteness and a fully consumed text are both checked; "12px" is refused.
    return ec == std::errc() && ptr == end && std::isfinite(value) && value > 0;
}

bool inRange(Mode mode, double value)
{
    switch (mode) {
    case Mode::Megapixels:
        return value <= kMaxEdge * kMaxEdge / 1e6;
    case Mode::Percent:
        return value <= 10000;
    default:
        return value >= 1 && value <= kMaxEdge && value == std::floor(value);
    }
}

} // namespace

TIESize IEResizeTarget(int width, int height, const TIEResizeRule& rule)
{
    const TIESize unchanged {width, height};
    // The negated comparison turns away a NaN value too.
    if (!rule.active() || width <= 0 || height <= 0 || !(rule.value > 0))
        return unchanged;
    const auto [factor, exactEdge] = factorOf(width, height, rule);
    if (factor > 1.0 && !rule.enlarge)
        return unchanged;
    TIESize size {scaled(width, factor), scaled(height, factor)};
    if (exactEdge == 0)
        size.width = static_cast<int>(rule.value);
    else if (exactEdge == 1)
        size.height = static_cast<int>(rule.value);
    return size;
}

std::optional<TIEResizeRule> IEParseResizeRule(const std::string& text)
{
    TIEResizeRule rule;
    std::string number;
    if (text.ends_with('%')) {
        rule.mode = Mode::Percent;
        number = text.substr(0, text.size() - 1);
    } else {
        const size_t colon = text.find(':');
        if (colon == std::string::npos)
            return std::nullopt;
        const std::string name = text.substr(0, colon);
        for (const ModeName& m : kModeNames)
            if (name == m.name)
                rule.mode = m.mode;
        number = text.substr(colon + 1);
    }
    if (rule.mode == Mode::None || !parseNumber(number, rule.value)
        || !inRange(rule.mode, rule.value))
        return std::nullopt;
    return rule;
}

std::string IEResizeRuleText(const TIEResizeRule& rule)
{
    for (const ModeName& m : kModeNames) {
        if (m.mode != rule.mode)
            continue;
        char value[32];
        std::snprintf(value, sizeof value, "%g", rule.value);
        return std::string(m.name) + ":" + value;
    }
    return {};
}

} // namespace pelmora
