#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::test {

// Pictures for orientation tests: an upright picture of flat coloured blocks, the way a camera
// stores it under each EXIF orientation, and ImageMagick as the judge of how a file is shown.
// Everything here works on plain R, G, B rows, independently of the program's own code.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // R, G, B rows, no padding

    const uint8_t* at(int x, int y) const
    {
        return rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
    }
};

// `columns` x `rows` blocks of `block` pixels, each a different saturated colour: no turn or
// mirror of it looks like another.
RgbPicture blockPicture(int columns = 3, int rows = 2, int block = 8);

// The pixels a file with EXIF orientation 1..8 stores so that it is shown as `upright`.
RgbPicture storedForOrientation(const RgbPicture& upright, int orientation);

// `picture` turned by quarter turns, counter-clockwise for positive counts.
RgbPicture turnedCounterClockwise(const RgbPicture& picture, int quarterTurns);

// Writes `stored` as a TIFF or JPEG (by the extension of `path`) with ImageMagick, then sets its
// orientation tag with exiftool (nothing is set for 0). JPEG files are written at quality 100
// without chroma subsampling. Fails the test when a tool fails.
void writeOrientedFile(
    const std::filesystem::path& path, const RgbPicture& stored, int orientation);

// The file as ImageMagick shows it: decoded and turned by -auto-orient.
RgbPicture magickAutoOriented(const std::filesystem::path& path);

// The file's pixels as ImageMagick decodes them, with no turn (first frame).
RgbPicture magickPixels(const std::filesystem::path& path);

// The part of `picture` of `width` x `height` pixels at (x, y); empty when it does not fit.
RgbPicture cropped(const RgbPicture& picture, int x, int y, int width, int height);

// Largest per-sample difference between the pictures at the centre of every block of `block`
// pixels; -1 when their sizes differ. Blocks keep lossy coding and resampling out of the way.
int blockCentreDifference(const RgbPicture& a, const RgbPicture& b, int block);

// The orientation tag exiftool reads from the file (1 when absent, -1 when it cannot read it).
int exiftoolOrientation(const std::filesystem::path& path);

} // namespace pelmora::test
