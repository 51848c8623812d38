/*
 * Translates colour labels to their names and back, and works out the decision that results from a
 * change. kNames is indexed by the value of ColourLabel, so both must keep the same order.
 * appliedTo() alters and returns its own copy; storing the result is left to the caller.
 */
#include "convert/picture_decision.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace pelmora {

namespace {

constexpr std::array<std::string_view, 6> kNames {"", "Red", "Yellow", "Green", "Blue", "Purple"};

bool sameLetters(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x))
            == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::string_view colourLabelName(ColourLabel label)
{
    return kNames[static_cast<size_t>(label)];
}

std::optional<ColourLabel> parseColourLabel(std::string_view name)
{
    if (name.empty())
        return ColourLabel::None;
    // Index 0 is the empty name, already answered above.
    for (size_t i = 1; i < kNames.size(); ++i)
        if (sameLetters(name, kNames[i]))
            return static_cast<ColourLabel>(i);
    return std::nullopt;
}

PictureDecision DecisionChange::appliedTo(PictureDecision decision) const
{
    switch (kind) {
    case Kind::Stars:
        // Stars and rejection share the one field, so giving stars, even 0, also lifts a
        // rejection. A value of 7 is stored as 5.
        decision.rating = std::clamp(stars, 0, PictureDecision::kMaxStars);
        break;
    case Kind::Label:
        decision.label = decision.label == label ? ColourLabel::None : label;
        break;
    case Kind::Reject:
        decision.rating = PictureDecision::kRejected;
        break;
    case Kind::Unreject:
        if (decision.rejected())
            decision.rating = 0;
        break;
    }
    return decision;
}

} // namespace pelmora
