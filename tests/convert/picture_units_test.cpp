// RAW+JPEG pairs shown as one picture, and the filter the grid's bar and the command line share.
#include "convert/decision_filter.h"
#include "convert/picture_pairs.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

// Flattens each unit to one string, "main+companion" for a pair and the bare path otherwise, so
// that a single vector comparison checks the pairing, which file leads and the order of the units.
std::vector<std::string> unitTexts(const std::vector<std::string>& files)
{
    std::vector<std::string> out;
    for (const PictureUnit& unit : groupPictureUnits(files))
        out.push_back(unit.paired() ? unit.main + "+" + unit.companion : unit.main);
    return out;
}

TEST(PictureUnits, OneRawAndOneJpegOfAStemBecomeOnePictureInTheFirstOnesPlace)
{
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> units;
    };
    // In the first case the JPEG is listed first, yet the RAW leads the unit, which stands where
    // the JPEG was, ahead of IMG_2. In the second, a.jpeg at index 2 joins a.nef at index 0 and so
    // moves ahead of b.jpg.
    const Case cases[] = {
        {{"/s/IMG_1.JPG", "/s/IMG_1.CR2", "/s/IMG_2.CR2"},
            {"/s/IMG_1.CR2+/s/IMG_1.JPG", "/s/IMG_2.CR2"}},
        {{"/s/a.nef", "/s/b.jpg", "/s/a.jpeg"}, {"/s/a.nef+/s/a.jpeg", "/s/b.jpg"}},
        {{"/s/a.nef", "/s/a.heic"}, {"/s/a.nef+/s/a.heic"}},
        // Not a pair: two folders, two JPEGs of a stem, letter case of the stem, a TIFF.
        {{"/s/a.nef", "/t/a.jpg"}, {"/s/a.nef", "/t/a.jpg"}},
        {{"/s/a.nef", "/s/a.jpg", "/s/a.jpeg"}, {"/s/a.nef", "/s/a.jpg", "/s/a.jpeg"}},
        {{"/s/A.nef", "/s/a.jpg"}, {"/s/A.nef", "/s/a.jpg"}},
        {{"/s/a.nef", "/s/a.tif"}, {"/s/a.nef", "/s/a.tif"}},
        {{"/s.d/a", "/s.d/a.jpg"}, {"/s.d/a", "/s.d/a.jpg"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unitTexts(c.files), c.units) << c.files.front();
}

// A filter with one rule set by `set`.
template <typename Set> DecisionFilter with(Set set)
{
    // A default filter accepts even a rejected picture, as the first row of the table below shows,
    // so whatever a row refuses is due to the one rule its lambda sets.
    DecisionFilter filter;
    set(filter);
    return filter;
}

TEST(DecisionFilterRules, StarsLabelsRejectsKindsAndNames)
{
    struct Case {
        DecisionFilter filter;
        std::string file;
        PictureDecision decision;
        bool accepted;
    };
    // The rejection mark takes the rating's place, so a picture has either stars or the mark. That
    // is why a minimum of one star refuses this picture although hideRejected is not set there.
    const PictureDecision rejected {PictureDecision::kRejected, ColourLabel::Red};
    const Case cases[] = {
        {DecisionFilter(), "/s/a.jpg", rejected, true},
        {with([](DecisionFilter& f) { f.hideRejected = true; }), "/s/a.jpg", rejected, false},
        {with([](DecisionFilter& f) { f.minStars = 3; }), "/s/a.jpg", {3, ColourLabel::None}, true},
        {with([](DecisionFilter& f) { f.minStars = 3; }), "/s/a.jpg", {2, ColourLabel::None},
            false},
        {with([](DecisionFilter& f) { f.minStars = 1; }), "/s/a.jpg", rejected, false},
        {with([](DecisionFilter& f) {
             // Several labels are alternatives: Blue alone passes a filter for Red or Blue.
             f.labels = {ColourLabel::Red, ColourLabel::Blue};
         }),
            "/s/a.jpg", {0, ColourLabel::Blue}, true},
        {with([](DecisionFilter& f) { f.labels = {ColourLabel::Red}; }), "/s/a.jpg",
            {5, ColourLabel::None}, false},
        {with([](DecisionFilter& f) { f.kinds = int(PictureKind::Raw); }), "/s/a.CR2", {}, true},
        {with([](DecisionFilter& f) { f.kinds = int(PictureKind::Raw); }), "/s/a.jpg", {}, false},
        {with([](DecisionFilter& f) { f.kinds = int(PictureKind::Other); }), "/s/a.tif", {}, true},
        {with([](DecisionFilter& f) { f.kinds = int(PictureKind::Jpeg); }), "/s/a.tif", {}, false},
        {with([](DecisionFilter& f) { f.nameText = "img_00"; }), "/img_00/b.jpg", {}, false},
        {with([](DecisionFilter& f) { f.nameText = "img_00"; }), "/s/IMG_0012.jpg", {}, true},
    };
    // No file is created here, so kind and name are judged from the path text. The name rule
    // ignores letter case and looks at the file name only: "img_00" finds IMG_0012.jpg but not the
    // folder /img_00.
    for (const Case& c : cases)
        EXPECT_EQ(c.filter.accepts(c.file, c.decision), c.accepted)
            << c.file << " " << c.decision.rating;
    // A name rule can be judged without knowing a picture's decision, so it leaves this true;
    // hiding rejects depends on the decision.
    EXPECT_TRUE(with([](DecisionFilter& f) { f.nameText = "x"; }).takesEveryDecision());
    EXPECT_FALSE(with([](DecisionFilter& f) { f.hideRejected = true; }).takesEveryDecision());
}

} // namespace
} // namespace pelmora
