/*
 * Finds an embedded TIFF structure by testing every byte position for a plausible 8-byte header.
 * IESearchEXIFInfo reads a window from the current position, lets searchTiffHeader scan it, and
 * puts the position back.
 */
#include "metadata/exif_search.h"

#include "core/ie_stream.h"

#include <algorithm>
#include <vector>

namespace pelmora {

namespace {

bool acceptedMagic(uint16_t magic)
{
    return magic == 42 || magic == 0x4F52 || magic == 0x5352;
}

} // namespace

int64_t searchTiffHeader(const uint8_t* data, size_t length, int64_t streamSize)
{
    // Adding 8 to i, rather than subtracting it from length, keeps buffers shorter than a header
    // from wrapping the unsigned length.
    for (size_t i = 0; i + 8 <= length; ++i) {
        const uint8_t* p = data + i;
        if (p[0] != p[1] || (p[0] != 0x49 && p[0] != 0x4D))
            continue;
        uint16_t magic = 0;
        uint32_t offset = 0;
        if (p[0] == 0x49) {
            magic = static_cast<uint16_t>(p[2] | (p[3] << 8));
            offset = uint32_t(p[4]) | (uint32_t(p[5]) << 8) | (uint32_t(p[6]) << 16)
                | (uint32_t(p[7]) << 24);
        } else {
            magic = static_cast<uint16_t>((p[2] << 8) | p[3]);
            offset = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
        }
        // The cast refuses offsets of 0x80000000 and more; a failed candidate just moves the scan
        // on by one byte.
        if (static_cast<int32_t>(offset) >= 0 && int64_t(offset) < streamSize
            && acceptedMagic(magic))
            return static_cast<int64_t>(i);
    }
    return -1;
}

int64_t IESearchEXIFInfo(TIEStream& stream)
{
    const int64_t start = stream.Position();
    const int64_t size = stream.Size();
    const int64_t remaining = size > start ? size - start : 0;
    std::vector<uint8_t> buffer(
        static_cast<size_t>(std::min<int64_t>(remaining, kExifSearchWindow)));
    stream.Seek(start);
    // Read may deliver less than asked, and only delivered bytes may be scanned.
    buffer.resize(stream.Read(buffer.data(), buffer.size()));
    int64_t found = searchTiffHeader(buffer.data(), buffer.size(), size);
    stream.Seek(start);
    return found;
}

} // namespace pelmora
