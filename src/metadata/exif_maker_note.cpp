/*
 * Rebuilds a maker note as a small self-contained little-endian directory. readExifMakerNote
 * fetches the raw block, checks that it looks like a directory, and hands its entries one by one
 * to keepEntry, which writes the kept ones into consecutive slots and appends longer values behind
 * the slots. The entry count is written last, once the number of kept entries is known, and Update
 * then runs on the finished stream.
 */
#include "metadata/exif_maker_note.h"

#include "metadata/exif_directory.h"
#include "metadata/ie_tags_handler.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pelmora {

namespace {

constexpr uint16_t kMakerNoteTag = 37500;
constexpr uint32_t kMaxEntries = 256;
constexpr uint16_t kMaxType = 12;

void putLE16(std::vector<uint8_t>& s, size_t at, uint32_t v)
{
    s[at] = static_cast<uint8_t>(v);
    s[at + 1] = static_cast<uint8_t>(v >> 8);
}

void putLE32(std::vector<uint8_t>& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The maker-note block: the tag's bytes at base + offset, cut at the end of the stream.
std::vector<uint8_t> readBlock(const ExifDirectory& exif, const ExifEntry& entry)
{
    std::vector<uint8_t> block;
    const uint64_t start = uint64_t(exif.base()) + entry.value;
    // An offset with its top bit set is refused, as is one at or past the end of the stream; this
    // also keeps the subtraction below from wrapping.
    if (static_cast<int32_t>(entry.value) < 0 || start >= uint64_t(exif.streamSize()))
        return block;
    block.resize(std::min<uint64_t>(entry.count, uint64_t(exif.streamSize()) - start));
    // The second resize cuts the block to what was really read.
    block.resize(exif.readAt(entry.value, block.data(), block.size()));
    return block;
}

// Appends one kept entry (and its value) to the stream; false when it is dropped.
bool keepEntry(
    const ExifDirectory& exif, const uint8_t* source, std::vector<uint8_t>& out, size_t slot)
{
    const uint16_t tag = exif.u16(source);
    const uint16_t type = exif.u16(source + 2);
    const uint32_t count = exif.u32(source + 4);
    const uint32_t valueOrOffset = exif.u32(source + 8);
    const uint64_t streamSize = uint64_t(exif.streamSize());
    // The product is formed in 64 bits, so a huge count cannot wrap round to a small size.
    const uint64_t size = uint64_t(count) * uint64_t(TIFFTypeSize(type));
    const bool inside = uint64_t(exif.base()) + valueOrOffset + size <= streamSize;
    if (!(inside || size <= 4) || count >= streamSize || valueOrOffset == 0)
        return false;
    // The slot is written before the entry is certain to be kept. If it is dropped below, the next
    // kept entry overwrites the slot, or it stays beyond the final count.
    putLE16(out, slot, tag);
    putLE16(out, slot + 2, type);
    putLE32(out, slot + 4, count);
    if (size <= 4) {
        std::copy(source + 8, source + 12, out.begin() + static_cast<ptrdiff_t>(slot + 8));
        return true;
    }
    if (out.size() + size > kMaxMakerNoteBytes)
        return false;
    // The new offset counts from the start of the rewritten stream: with two source entries the
    // slots end at byte 26, so the first long value is stored at 26.
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(size));
    if (!exif.readExactAt(valueOrOffset, out.data() + at, static_cast<size_t>(size))) {
        out.resize(at);
        return false;
    }
    putLE32(out, slot + 8, static_cast<uint32_t>(at));
    return true;
}

} // namespace

void readExifMakerNote(const ExifDirectory& exif, TIETagsHandler& out)
{
    out.Clear();
    const ExifEntry* entry = exif.find(kMakerNoteTag);
    if (entry == nullptr)
        return;
    std::vector<uint8_t> block = readBlock(exif, *entry);
    if (block.size() < 2)
        return;
    const uint32_t count = exif.u16(block.data());
    if (count > kMaxEntries || block.size() < 12 * size_t(count))
        return;
    std::vector<uint8_t>& stream = out.Stream();
    // Room for every source entry is reserved up front so that value offsets stay fixed. If two of
    // three entries are kept, the third slot remains unused and values still start at 38.
    stream.assign(2 + 12 * size_t(count), 0);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries start at the block's third byte; the count check above guarantees 12 x d
        // bytes, so the last entry may reach two bytes past a block of exactly that size.
        const size_t at = 2 + 12 * size_t(i);
        if (at + 12 > block.size())
            break;
        const uint8_t* source = block.data() + at;
        // One impossible type means the block is no plain directory, so the entries already kept
        // are thrown away too.
        if (exif.u16(source + 2) > kMaxType) {
            out.Clear();
            return;
        }
        if (keepEntry(exif, source, stream, 2 + 12 * size_t(kept)))
            ++kept;
    }
    putLE16(stream, 0, kept);
    out.Update();
}

} // namespace pelmora
