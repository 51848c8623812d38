#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora {

class TIEStream;

// How far from the starting position IESearchEXIFInfo looks for a TIFF header.
inline constexpr size_t kExifSearchWindow = 0x20000;

// Offset (from the stream position) of the first TIFF header within the next 128 KiB: byte-order
// mark II or MM, magic 42 or the RAW magics 0x4F52 / 0x5352, a first-directory offset inside the
// stream. Answers -1 when there is none. The stream position is restored.
int64_t IESearchEXIFInfo(TIEStream& stream);

// The same test over a buffer already in memory; `streamSize` bounds the directory offset.
int64_t searchTiffHeader(const uint8_t* data, size_t length, int64_t streamSize);

} // namespace pelmora
