#pragma once

#include <cstddef>

namespace pelmora {

class ExifDirectory;
class TIETagsHandler;

// The most value bytes a maker note may collect, whatever the entries claim.
inline constexpr size_t kMaxMakerNoteBytes = size_t(16) << 20;

// Fills `out` from tag 37500 of the EXIF directory: only a maker note that is a plain directory
// at its first byte, with offsets counted from the TIFF base, is kept (rewritten little-endian,
// its values copied behind the entries); anything else leaves `out` empty. Value bytes keep the
// file's byte order.
void readExifMakerNote(const ExifDirectory& exif, TIETagsHandler& out);

} // namespace pelmora
