#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pelmora {

// A Nikon note of the second kind: "Nikon", 0, its version, 2 bytes, then a TIFF header from
// which its offsets count.
inline constexpr size_t kNikonNoteTiffHeader = 10;

// The preview a Nikon note names through its PreviewIFD. Positions count from the note's first
// byte; `start` and `length` are the preview's, counting from the note's TIFF header.
struct NikonPreviewPlace {
    bool bigEndian = false;
    size_t directory = 0;  // the note's main directory
    size_t entry = 0;      // the PreviewIFD entry in it
    size_t startField = 0; // the LONG value field of PreviewImageStart in the PreviewIFD, or 0
    uint32_t start = 0;
    uint32_t length = 0;
    bool inside = false; // the directory and the preview lie inside the note
};

// Where the note's preview is, when the note is a Nikon note with a PreviewIFD that names one.
std::optional<NikonPreviewPlace> FindNikonPreview(std::span<const uint8_t> note);

} // namespace pelmora
