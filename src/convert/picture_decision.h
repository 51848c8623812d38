#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// The colour labels most photo programs share, by their English names as XMP stores them.
enum class ColourLabel { None, Red, Yellow, Green, Blue, Purple };

// "Red", "Yellow", ... ("" for None): the text written to xmp:Label.
std::string_view colourLabelName(ColourLabel label);
// A label's name in any letter case; nullopt for a text that names no colour of the list
// (another program's own label text, which is kept but not shown as a colour).
std::optional<ColourLabel> parseColourLabel(std::string_view name);

// What a photographer decided about one picture while browsing.
struct PictureDecision {
    static constexpr int kRejected = -1;
    static constexpr int kMaxStars = 5;

    int rating = 0; // kRejected, or 0..kMaxStars stars
    ColourLabel label = ColourLabel::None;

    bool rejected() const { return rating == kRejected; }
    friend bool operator==(const PictureDecision&, const PictureDecision&) = default;
};

// One change a key or a menu entry asks for, the same in every view that can set decisions.
struct DecisionChange {
    enum class Kind { Stars, Label, Reject, Unreject };
    Kind kind = Kind::Stars;
    int stars = 0;                         // for Stars, 0..5
    ColourLabel label = ColourLabel::None; // for Label

    // The decision after the change: a label given to a picture that already wears it takes it
    // off again, so that the same key sets and clears; Unreject gives back zero stars and keeps
    // a rating that is no rejection.
    PictureDecision appliedTo(PictureDecision decision) const;
};

} // namespace pelmora
