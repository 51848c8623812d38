#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora {

class ExifDirectory;
class TIEBitmap;
class TIEStream;

// EXIF thumbnails larger than this on either side are not decoded.
inline constexpr int kMaxExifThumbnailSide = 400;

// Decodes the image of a loaded directory (number `directoryIndex` of the chain at the
// directory's base) into `out`, when it is at most 400 x 400 pixels: an old-style JPEG
// thumbnail (JPEGInterchangeFormat) through libjpeg when the stream holds all of it, any other
// image through libtiff. Anything else leaves `out` empty.
void decodeDirectoryImage(const ExifDirectory& dir, int directoryIndex, TIEBitmap& out);

// Decodes a JPEG stream held in memory into `out` (24-bit, or 8-bit grey for grey images).
// A frame larger than `maxSide` on either side, or a stream libjpeg refuses, leaves `out`
// empty and answers false.
bool decodeJpegBuffer(const uint8_t* data, size_t size, TIEBitmap& out, int maxSide);

// The same for `length` bytes at `position` of a stream (all of them must be there).
bool decodeJpegAt(TIEStream& stream, int64_t position, int64_t length, TIEBitmap& out, int maxSide);

} // namespace pelmora
