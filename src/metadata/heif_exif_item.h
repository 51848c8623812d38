#pragma once

#include <cstdint>
#include <vector>

namespace pelmora {

class TIEStream;

// The TIFF structure of the Exif item of a HEIF file (HEIC, AVIF), read from the boxes of its
// metadata and the item's own bytes only, never from the coded pictures: empty when the file is
// no HEIF file, has no Exif item or its boxes are damaged. The first Exif item counts, as
// cameras and phones write one. The stream position is restored.
std::vector<uint8_t> ReadHeifExifItem(TIEStream& stream);

// The TIFF structure inside an Exif item's bytes. The item starts with the big-endian offset of
// its TIFF header, counted from the end of that offset field (usually 0, or 6 when an
// "Exif\0\0" lead follows); empty when that offset points outside the item.
std::vector<uint8_t> TiffStructureOfHeifExifItem(const std::vector<uint8_t>& item);

} // namespace pelmora
