#pragma once

#include "convert/picture_decision.h"

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// What a picture is, for the filter and for pairing: a camera RAW, a JPEG (or HEIF, which
// cameras write beside their RAW files as well) or anything else.
enum class PictureKind { Raw = 1, Jpeg = 2, Other = 4 };
PictureKind pictureKindOf(std::string_view fileName);

// Which pictures to keep by their decisions, the same for the grid's filter bar and for the
// command line: at least `minStars` stars (0 takes every rating), a label among `labels` (none
// listed takes every label), rejects left out with `hideRejected`, one of the `kinds` (a mask
// of PictureKind), and `nameText` within the file name (any letter case; empty takes all).
struct DecisionFilter {
    int minStars = 0;
    std::vector<ColourLabel> labels;
    bool hideRejected = false;
    int kinds = 7;
    std::string nameText;

    bool accepts(const PictureDecision& decision) const;
    bool accepts(const std::string& fileName, const PictureDecision& decision) const;
    // True when no picture can be left out by its decision: reading decisions is then not needed.
    bool takesEveryDecision() const;
};

} // namespace pelmora
