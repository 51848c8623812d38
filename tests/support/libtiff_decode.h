#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::test {

// A TIFF file as libtiff decodes it, for tests that judge what the program wrote: the first
// directory's layout tags and its samples widened to 16 bits (8-bit samples x 257).
struct LibtiffPicture {
    bool ok = false;
    std::string error;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t compression = 0;
    uint16_t predictor = 1;
    uint16_t photometric = 0;
    std::vector<uint16_t> samples; // row by row, samplesPerPixel per pixel
    std::vector<uint8_t> profile;  // tag 34675, empty without one
    std::vector<uint16_t> extraSamples;

    // Different pixels (all samples of a pixel compared together).
    size_t distinctPixels() const;
    // Different values of sample `channel`.
    size_t distinctValues(int channel) const;
};

// Reads contiguous 8- or 16-bit strip or tile data of any compression libtiff decodes.
LibtiffPicture decodeWithLibtiff(const std::filesystem::path& file);

} // namespace pelmora::test
