#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora::test {

// The EXIF structure of a camera JPEG, made by code: IFD0, EXIF, Interop and GPS directories
// with the tags cameras write (exact rationals, a one-value ISO, UNDEFINED versions, lens tags
// beyond the record's fields, a Microsoft rating, a GPS directory that has a date but no
// position) and a maker note of the kind `makerNote` names:
// - "canon": a directory at the note's first byte whose offsets count from the TIFF header,
//   with the footer that holds the note's own offset;
// - "nikon": a note with its own TIFF header, offsets counted from it, and a preview as
//   `nikonPreview` says;
// - "": none.
enum class NikonPreview {
    None,
    InsideNote, // a PreviewIFD naming a preview inside the note
    AfterNote,  // ... naming one after the whole structure, as Nikon's JPEG files have it
};

struct CameraExif {
    bool bigEndian = false;
    std::string makerNote = "canon";
    NikonPreview nikonPreview = NikonPreview::None;

    // The TIFF structure (an APP1 block's after its "Exif\0\0").
    std::vector<uint8_t> tiff() const;
    // Where the maker note lies in tiff().
    uint32_t makerNoteOffset() const;
    // The maker note as it lies in tiff().
    std::vector<uint8_t> makerNoteBytes() const;
    // The bytes of the preview a Nikon note names.
    static std::vector<uint8_t> nikonPreviewBytes();
};

// The payload of a JPEG APP1 EXIF block: "Exif", 0, 0 and the TIFF structure `tiff`.
std::vector<uint8_t> exifApp1Payload(const std::vector<uint8_t>& tiff);

// A JPEG file of one flat colour whose first segment is an APP1 EXIF block holding `tiff`.
std::vector<uint8_t> jpegWithExifBlock(
    const std::vector<uint8_t>& tiff, int width = 16, int height = 8);

} // namespace pelmora::test
