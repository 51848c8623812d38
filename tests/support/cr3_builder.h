#pragma once

#include <cstdint>
#include <vector>

namespace pelmora::test {

// A file shaped like a Canon CR3, made by code: "ftyp" (brand "crx "), a "moov" box whose
// Canon box (its UUID) holds CMT1 (first directory: make, model, date), CMT2 (EXIF directory:
// exposure, aperture, ISO, focal length, lens ...), CMT3 (a Canon maker note with a long value)
// and CMT4 (GPS), each a TIFF structure of its own; then a little "mdat" of no picture.
struct Cr3Fixture {
    bool bigEndian = false;

    std::vector<uint8_t> file() const;
    // Only the CMT1 box, as a CR3 file written without the others might be.
    std::vector<uint8_t> fileWithFirstDirectoryOnly() const;
};

} // namespace pelmora::test
