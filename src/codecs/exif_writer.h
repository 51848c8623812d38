#pragma once

#include "codecs/tiff_directory_writer.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

class TIOParamsVals;

struct ExifWriteOptions {
    // The standard-buffer wrapper turns this off when the maker note would push the APP1
    // block past its 16-bit length.
    bool includeMakerNote = true;
};

// Puts the EXIF tag set of `record` into the first directory `ifd0` of a TIFF structure being
// written: the IFD0 tags (values written as they are added), then the EXIF sub-directory with
// the maker note, then the GPS sub-directory when the record holds GPS data, and the two
// pointer tags in `ifd0`. The caller writes `ifd0` itself afterwards (with its own image tags,
// if any). The TIFF writer calls this for its first page when EXIF_HASEXIF is true; the
// standard-buffer wrapper calls it on an otherwise empty structure.
void writeExifTags(
    TIFFEntryList& ifd0, const TIOParamsVals& record, const ExifWriteOptions& options = {});

// The entry kinds the EXIF writer adds on top of the plain directory operations.

// Always added, even for empty text: up to 4 bytes sit in the entry with no terminating zero
// (count = length); longer text is an ordinary ASCII entry.
void addShortAscii(TIFFEntryList& list, uint16_t tag, std::string_view text);
// UTF-16LE code units and a zero unit, type BYTE.
void addXPText(TIFFEntryList& list, uint16_t tag, std::u16string_view text);
void addSRational(TIFFEntryList& list, uint16_t tag, double value);

// The maker note rebuilt for a block placed at `blockOffset` of the output structure: entries
// whose value is 1024 bytes or more are dropped, and so are entries whose value lies outside
// the maker note and the tags in `dropTags`; values longer than 4 bytes follow the entries, each
// padded to an even length, with their offsets rebased. The entries are followed by a zero
// next-directory field, as in the camera's own directory, so that readers which look for it do
// not take the first value for a link. Answers an empty vector when `makerNote` is shorter than
// 12 bytes.
std::vector<uint8_t> buildMakerNoteBlock(std::span<const uint8_t> makerNote, uint32_t blockOffset,
    std::span<const uint16_t> dropTags = {});

// Maker-note tags of `make` whose 4-byte value is a file offset to data outside the maker note
// (a preview image, decision data): copied unchanged they would point at unrelated bytes of the
// new file, so the maker-note block leaves them out.
std::span<const uint16_t> makerNoteFileOffsetTags(std::string_view make);

// GPSVersionID bytes from the dotted form ("2.2.0.0" -> 2, 2, 0, 0); a part that is not a
// decimal number gives 0; empty text gives no bytes.
std::string gpsVersionBytes(const std::string& dotted);

} // namespace pelmora
