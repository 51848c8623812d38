#pragma once

#include <cstdint>
#include <vector>

namespace pelmora {

class ExifDirectory;
class TIOParamsVals;

// The directories of an EXIF structure whose tags a converted file carries over.
enum class ExifDirKind { Ifd0, Exif, Gps, Interop };
constexpr int kExifDirKinds = 4;

// One tag as the source file held it: its type, count and value bytes in the source's byte
// order (the value itself, never an offset), so that it can be written again exactly.
struct ExifSourceEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> value;
    friend bool operator==(const ExifSourceEntry&, const ExifSourceEntry&) = default;
};

// Every tag of the IFD0, EXIF, GPS and Interop directories of the file last read, except those
// that describe its pixel data or point to other structures; the maker note is kept whole, with
// the offset it lay at. The EXIF fields of the record are what the reader made of these tags;
// a writer compares the two to find what the program changed.
class TIEExifSourceTags {
public:
    bool bigEndian = false;
    // Offset of the maker note's first byte from the source's TIFF header; notes that count
    // their offsets from that header stay readable only at this offset or when rebased.
    uint32_t makerNoteOffset = 0;
    // Byte order the maker note's numbers are written in: the structure's, except for a note a
    // DNG file kept from the camera's own file, which says its order itself.
    bool makerNoteBigEndian = false;
    // The preview a Nikon note names but the camera wrote after the note (so that no copy of
    // the note holds it), as the source held it; empty when there is none.
    std::vector<uint8_t> makerNotePreview;

    std::vector<ExifSourceEntry>& dir(ExifDirKind kind) { return m_dirs[int(kind)]; }
    const std::vector<ExifSourceEntry>& dir(ExifDirKind kind) const { return m_dirs[int(kind)]; }
    const ExifSourceEntry* find(ExifDirKind kind, uint16_t tag) const;
    bool empty() const;
    void clear();

    friend bool operator==(const TIEExifSourceTags&, const TIEExifSourceTags&) = default;

private:
    std::vector<ExifSourceEntry> m_dirs[kExifDirKinds];
};

// Tags of a first directory that belong to its image (layout, compression, colour data of the
// raw sensor, embedded blocks the record keeps elsewhere) rather than to the picture's
// description; they are not carried.
bool IsImageStructureTag(uint16_t tag);

// Fills `into` with the tags of the loaded directories `dirs` (IFD0, EXIF, GPS, Interop, all
// of one structure).
void CaptureExifSourceTags(
    const ExifDirectory* const (&dirs)[kExifDirKinds], TIEExifSourceTags& into);

// The EXIF fields the reader makes of `tags`, written into `into` (a record of reset values).
void ReadExifFieldsFromSourceTags(const TIEExifSourceTags& tags, TIOParamsVals& into);

} // namespace pelmora
