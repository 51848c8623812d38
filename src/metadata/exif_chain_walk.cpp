/*
 * Follows the links from one TIFF directory to the next, counting them and loading the entries of
 * the requested one into the ExifDirectory, whose getters then work on those entries. A failed
 * read ends the walk quietly, so the result's found flag tells whether there are entries to use.
 */
#include "metadata/exif_chain_walk.h"

#include "metadata/exif_directory.h"

#include <algorithm>
#include <unordered_set>

namespace pelmora {

namespace {

constexpr int kMaxDirectories = 65536;
constexpr uint64_t kEntrySize = 12;

void loadEntries(ExifDirectory& dir, uint64_t offset, uint32_t count)
{
    // A damaged count cannot cause a large allocation: the buffer is cut to what the stream still
    // holds, and an entry cut off at the end is dropped.
    std::vector<uint8_t> bytes(
        static_cast<size_t>(std::min<uint64_t>(count * kEntrySize, dir.available(offset))));
    size_t got = dir.readAt(offset, bytes.data(), bytes.size());
    auto& entries = dir.entries();
    entries.clear();
    entries.reserve(got / kEntrySize);
    for (size_t at = 0; at + kEntrySize <= got; at += kEntrySize) {
        const uint8_t* p = bytes.data() + at;
        ExifEntry e;
        e.tag = dir.u16(p);
        e.type = dir.u16(p + 2);
        e.count = dir.u32(p + 4);
        e.value = dir.u32(p + 8);
        // Short values are stored in these four bytes themselves, so they are also kept in file
        // order.
        std::copy(p + 8, p + 12, e.raw);
        entries.push_back(e);
    }
}

} // namespace

ExifChainWalk walkExifChain(ExifDirectory& dir, uint32_t firstOffset, int index, bool countAll)
{
    ExifChainWalk result;
    dir.entries().clear();
    const uint64_t size = static_cast<uint64_t>(dir.streamSize());
    const uint64_t base = static_cast<uint64_t>(dir.base());
    std::unordered_set<uint32_t> visited {firstOffset};
    uint32_t offset = firstOffset;
    for (int number = 0; number < kMaxDirectories; ++number) {
        uint8_t buf[4];
        if (!dir.readExactAt(offset, buf, 2))
            break;
        uint32_t count = dir.u16(buf);
        if (count == 0)
            break;
        if (number == index) {
            loadEntries(dir, uint64_t(offset) + 2, count);
            result.found = true;
        }
        ++result.directoryCount;
        if (result.found && !countAll)
            break;
        // The link follows the entries: a directory at 8 with 10 entries has it at 8 + 2 + 120 =
        // 130.
        uint64_t next = uint64_t(offset) + 2 + kEntrySize * count;
        if (base + next >= size || !dir.readExactAt(next, buf, 4))
            break;
        uint32_t g = dir.u32(buf);
        if (g == 0 || static_cast<int32_t>(g) < 8 || base + g >= size || !visited.insert(g).second)
            break;
        offset = g;
    }
    return result;
}

} // namespace pelmora
