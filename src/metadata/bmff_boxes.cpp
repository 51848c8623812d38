/*
 * Steps through the boxes of an ISO base media stream by reading their headers. The finder takes
 * each box's end as the next box's start, and looks into contents only to compare a prefix. Both
 * public functions move the stream position and do not put it back.
 */
#include "metadata/bmff_boxes.h"

#include "core/ie_stream.h"

#include <cstring>

namespace pelmora {

namespace {

constexpr int kMaxBoxes = 64;

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A prefix longer than the 32-byte buffer, or longer than the contents, is no match.
bool contentsBeginWith(TIEStream& stream, const BmffBox& box, const uint8_t* prefix, size_t bytes)
{
    uint8_t head[32];
    return bytes <= sizeof head && box.end - box.payload >= int64_t(bytes)
        && stream.Seek(box.payload) == box.payload && stream.ReadExact(head, bytes)
        && std::memcmp(head, prefix, bytes) == 0;
}

} // namespace

std::optional<BmffBox> BmffBoxAt(TIEStream& stream, int64_t at, int64_t limit)
{
    uint8_t head[16];
    if (at < 0 || at + 8 > limit || stream.Seek(at) != at || !stream.ReadExact(head, 8))
        return std::nullopt;
    BmffBox box;
    std::memcpy(box.type.data(), head + 4, 4);
    uint64_t size = be32(head);
    box.payload = at + 8;
    if (size == 1) {
        if (at + 16 > limit || !stream.ReadExact(head + 8, 8))
            return std::nullopt;
        size = (uint64_t(be32(head + 8)) << 32) | be32(head + 12);
        box.payload = at + 16;
    } else if (size == 0) {
        size = uint64_t(limit - at);
    }
    // The smallest size is the header itself, 8 or 16 bytes, so the end lies past the start and
    // the search moves on. Comparing unsigned before the cast keeps a huge 64-bit size from
    // wrapping the sum.
    if (size < uint64_t(box.payload - at) || size > uint64_t(limit - at))
        return std::nullopt;
    box.end = at + int64_t(size);
    return box;
}

std::optional<BmffBox> BmffFindBox(TIEStream& stream, int64_t from, int64_t to,
    std::string_view type, const uint8_t* prefix, size_t prefixBytes)
{
    int64_t at = from;
    for (int i = 0; i < kMaxBoxes && at < to; ++i) {
        std::optional<BmffBox> box = BmffBoxAt(stream, at, to);
        if (!box)
            return std::nullopt;
        if (box->is(type)
            && (prefixBytes == 0 || contentsBeginWith(stream, *box, prefix, prefixBytes))) {
            box->payload += int64_t(prefixBytes);
            return box;
        }
        at = box->end;
    }
    return std::nullopt;
}

} // namespace pelmora
