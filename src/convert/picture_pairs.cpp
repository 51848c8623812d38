/*
 * Pairs files in three passes: indices are collected by stem and kind, stems with one RAW and one
 * JPEG are linked both ways, and the list is then walked in order to build the units. Files of
 * other kinds never enter the stem map and come out alone.
 */
#include "convert/picture_pairs.h"

#include "convert/decision_filter.h"

#include <map>

namespace pelmora {

namespace {

std::string stemOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/IMG" has no extension and is returned
    // whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash + 1))
        return path;
    return path.substr(0, dot);
}

struct StemFiles {
    std::vector<size_t> raws;
    std::vector<size_t> jpegs;
};

} // namespace

std::vector<std::string> PictureUnit::files() const
{
    if (companion.empty())
        return {main};
    return {main, companion};
}

std::vector<PictureUnit> groupPictureUnits(const std::vector<std::string>& files)
{
    std::map<std::string, StemFiles> stems;
    for (size_t i = 0; i < files.size(); ++i) {
        const PictureKind kind = pictureKindOf(files[i]);
        if (kind == PictureKind::Raw)
            stems[stemOf(files[i])].raws.push_back(i);
        else if (kind == PictureKind::Jpeg)
            stems[stemOf(files[i])].jpegs.push_back(i);
    }
    // For each file of a pair: the index of its partner; the pair is placed at the first.
    std::vector<long> partner(files.size(), -1);
    // With two JPEGs beside one RAW the partner would be ambiguous, so all three stay single.
    for (const auto& [stem, found] : stems)
        if (found.raws.size() == 1 && found.jpegs.size() == 1) {
            partner[found.raws[0]] = static_cast<long>(found.jpegs[0]);
            partner[found.jpegs[0]] = static_cast<long>(found.raws[0]);
        }
    std::vector<PictureUnit> units;
    for (size_t i = 0; i < files.size(); ++i) {
        if (partner[i] < 0) {
            units.push_back({files[i], {}});
            continue;
        }
        const size_t other = static_cast<size_t>(partner[i]);
        // The pair was already added at its earlier file. With a JPEG at 0 and its RAW at 2, index
        // 0 adds the unit and index 2 is skipped.
        if (other < i)
            continue;
        const bool raw = pictureKindOf(files[i]) == PictureKind::Raw;
        units.push_back({raw ? files[i] : files[other], raw ? files[other] : files[i]});
    }
    return units;
}

} // namespace pelmora
