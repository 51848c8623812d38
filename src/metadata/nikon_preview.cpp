/*
 * Locates the preview image a Nikon note refers to by walking two TIFF directories inside the
 * note. FindNikonPreview checks the note's head and byte order, finds the PreviewIFD entry in the
 * main directory and follows its value to a second directory, which gives start and length.
 * TiffPart does the reading with offsets relative to the TIFF header, so kNikonNoteTiffHeader is
 * added to each field position handed out.
 */
#include "metadata/nikon_preview.h"

#include "core/checked_size.h"
#include "metadata/ie_tags_handler.h"

#include <string_view>

namespace pelmora {

namespace {

using namespace std::string_view_literals;

constexpr uint16_t kPreviewIfd = 0x0011;
constexpr uint16_t kPreviewStart = 0x0201;
constexpr uint16_t kPreviewLength = 0x0202;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeIfd = 13;
constexpr size_t kMaxEntries = 1000;

// The note's TIFF part, read in its byte order.
struct TiffPart {
    std::span<const uint8_t> bytes;
    bool bigEndian = false;

    // Does no range check: the caller must know that `at + size` lies inside. The bytes 01 02 read
    // as 0x0102 in big-endian order and as 0x0201 in little-endian order.
    uint32_t number(size_t at, int size) const
    {
        uint32_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= uint32_t(bytes[at + size_t(i)]) << (bigEndian ? 8 * (size - 1 - i) : 8 * i);
        return v;
    }
    uint16_t u16(size_t at) const { return uint16_t(number(at, 2)); }
    uint32_t u32(size_t at) const { return number(at, 4); }

    // The entry count of a directory at `at` that lies whole inside, else 0.
    size_t entries(size_t at) const
    {
        if (!rangeInside(at, 2, bytes.size()))
            return 0;
        const size_t count = u16(at);
        // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link, so 3 entries need
        // 42 bytes. Checking them together here lets entry() read without further tests.
        return count <= kMaxEntries && rangeInside(at, 2 + 12 * count + 4, bytes.size()) ? count
                                                                                         : 0;
    }
    // The entry of `tag` holding one SHORT or LONG value, from the TIFF part's start.
    std::optional<size_t> entry(size_t directory, uint16_t tag) const
    {
        const size_t count = entries(directory);
        for (size_t i = 0; i < count; ++i) {
            const size_t e = directory + 2 + 12 * i;
            const uint16_t type = u16(e + 2);
            if (u16(e) == tag && u32(e + 4) == 1
                && (type == kTypeShort || type == kTypeLong || type == kTypeIfd))
                return e;
        }
        return std::nullopt;
    }
    // A SHORT fills the first two bytes of the 4-byte field; reading all four in big-endian order
    // would shift it up by 16 bits.
    uint32_t value(size_t e) const { return u16(e + 2) == kTypeShort ? u16(e + 8) : u32(e + 8); }
};

} // namespace

std::optional<NikonPreviewPlace> FindNikonPreview(std::span<const uint8_t> note)
{
    const std::string_view head(
        reinterpret_cast<const char*>(note.data()), std::min<size_t>(note.size(), 7));
    // The literal needs the `sv` suffix to keep its embedded zero. The size test covers the 8-byte
    // TIFF header, so the byte-order bytes and the directory offset at 4 can be read.
    if (head != "Nikon\0\x02"sv || note.size() < kNikonNoteTiffHeader + 8)
        return std::nullopt;
    const uint8_t* order = note.data() + kNikonNoteTiffHeader;
    if (order[0] != order[1] || (order[0] != 'I' && order[0] != 'M'))
        return std::nullopt;
    const TiffPart tiff {note.subspan(kNikonNoteTiffHeader), order[0] == 'M'};
    const size_t directory = tiff.u32(4);
    const std::optional<size_t> entry = tiff.entry(directory, kPreviewIfd);
    if (!entry)
        return std::nullopt;
    NikonPreviewPlace place;
    place.bigEndian = tiff.bigEndian;
    place.directory = kNikonNoteTiffHeader + directory;
    place.entry = kNikonNoteTiffHeader + *entry;
    const size_t previewIfd = tiff.value(*entry);
    const auto start = tiff.entry(previewIfd, kPreviewStart);
    const auto length = tiff.entry(previewIfd, kPreviewLength);
    // A SHORT start is passed over because startField stands for a four-byte field; the three
    // values then stay 0.
    if (start && length && tiff.u16(*start + 2) != kTypeShort) {
        place.startField = kNikonNoteTiffHeader + *start + 8;
        place.start = tiff.value(*start);
        place.length = tiff.value(*length);
    }
    // A place is returned even when this is false, so callers must test it before using the
    // offsets.
    place.inside = tiff.entries(previewIfd) > 0
        && (!start || !length || rangeInside(place.start, place.length, tiff.bytes.size()));
    return place;
}

} // namespace pelmora
