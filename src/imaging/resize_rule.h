#pragma once

#include <optional>
#include <string>

namespace pelmora {

// How a picture's output size is chosen. The factor applies to both sides alike, so the
// proportions stay; `value` means pixels for the edge modes, millions of pixels for Megapixels
// and a percentage for Percent.
struct TIEResizeRule {
    enum class Mode { None, LongEdge, ShortEdge, Width, Height, Megapixels, Percent };
    Mode mode = Mode::None;
    double value = 0;
    // A picture already smaller than asked stays as it is unless enlarging is allowed.
    bool enlarge = false;

    bool active() const { return mode != Mode::None; }
    friend bool operator==(const TIEResizeRule&, const TIEResizeRule&) = default;
};

struct TIESize {
    int width = 0;
    int height = 0;
    friend bool operator==(const TIESize&, const TIESize&) = default;
};

// The size a width x height picture takes under the rule. The edge a rule names gets exactly
// its value and the other edge follows in proportion (rounded, at least 1 pixel); a rule that
// would enlarge without leave, or keeps the size, answers the size unchanged.
TIESize IEResizeTarget(int width, int height, const TIEResizeRule& rule);

// Reads "long:2048", "short:1080", "width:1920", "height:1080", "mp:12", "percent:50" or
// "50%". Answers nothing when the text is not one of these or the value is not a positive
// number in range.
std::optional<TIEResizeRule> IEParseResizeRule(const std::string& text);

// The text IEParseResizeRule reads back ("long:2048"); empty for no resizing.
std::string IEResizeRuleText(const TIEResizeRule& rule);

} // namespace pelmora
