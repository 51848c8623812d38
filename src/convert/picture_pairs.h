#pragma once

#include <string>
#include <vector>

namespace pelmora {

// One shot as the grid shows it: a single file, or the RAW and the JPEG (or HEIF) the camera
// wrote of it, shown once. `main` is the file shown and converted: the RAW of a pair.
struct PictureUnit {
    std::string main;
    std::string companion; // the pair's JPEG, "" for a single file

    bool paired() const { return !companion.empty(); }
    // Every file of the unit, main first.
    std::vector<std::string> files() const;
};

// `files` grouped into units in their order (a pair takes the place of its first file): files
// in the same folder with the same name before the extension (letter case included), exactly
// one RAW and one JPEG/HEIF among them, become a pair; every other file stays alone.
std::vector<PictureUnit> groupPictureUnits(const std::vector<std::string>& files);

} // namespace pelmora
