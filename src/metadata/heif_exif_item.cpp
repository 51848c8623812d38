/*
 * Finds the Exif item of a HEIF file by walking its boxes and returns the TIFF structure inside
 * it. After the ftyp box is confirmed, the meta box supplies two tables: iinf gives the id of the
 * Exif item, and iloc gives the extents where that item's bytes lie, either in the file or in the
 * idat box. Both tables are loaded whole and parsed through a cursor that records any read past
 * the end. A missing box or a failed check on the way ends in an empty result, and the public
 * entry point puts the stream position back.
 */
#include "metadata/heif_exif_item.h"

#include "core/checked_size.h"
#include "core/ie_stream.h"
#include "metadata/bmff_boxes.h"

#include <optional>

namespace pelmora {

namespace {

// Past these sizes the boxes are damage: a phone's metadata box holds a few KiB per picture
// tile, its Exif item some tens of KiB.
constexpr int64_t kMaxMetaBytes = 16 << 20;
// Limits the sum of an item's extents, not each one alone.
constexpr uint64_t kMaxItemBytes = 4u << 20;

// Big-endian numbers read from a box held in memory; reading past its end sets `bad`.
struct Cursor {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool bad = false;

    // Reads `size` bytes, highest first, so 01 02 gives 258. A size of 0 gives 0 and moves
    // nothing, which suits the iloc fields that a file leaves out. `bad` is never cleared, so a
    // caller may do several reads and test it once afterwards.
    uint64_t number(int size)
    {
        if (size < 0 || size > 8 || !rangeInside(at, size_t(size), bytes.size())) {
            bad = true;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | bytes[at++];
        return v;
    }
};

// `offset` already has the item's base offset added.
struct Extent {
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct ItemPlace {
    int constructionMethod = 0; // 0 file offsets, 1 offsets into the metadata's idat box
    std::vector<Extent> extents;
};

std::optional<std::vector<uint8_t>> boxContents(TIEStream& stream, const BmffBox& box)
{
    // Checked before the allocation, so a damaged box length cannot demand a huge buffer.
    if (box.end - box.payload > kMaxMetaBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes(size_t(box.end - box.payload));
    if (stream.Seek(box.payload) != box.payload || !stream.ReadExact(bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

// The item id of the first item of type "Exif" in the item information box.
std::optional<uint32_t> exifItemId(const std::vector<uint8_t>& iinf)
{
    Cursor c {iinf};
    const uint64_t version = c.number(1);
    c.number(3);
    // The count takes 16 bits in version 0 and 32 bits in later ones.
    const uint64_t count = c.number(version == 0 ? 2 : 4);
    for (uint64_t i = 0; i < count && !c.bad; ++i) {
        const size_t start = c.at;
        const uint64_t size = c.number(4);
        const uint64_t type = c.number(4);
        // The size includes the entry's own 8 header bytes. Refusing smaller values means each
        // pass moves forward by at least 8, so a size of 0 cannot hold the loop in place.
        if (c.bad || size < 8 || !rangeInside(start, size, iinf.size()))
            return std::nullopt;
        if (type == 0x696e6665) { // "infe"
            const uint64_t infeVersion = c.number(1);
            c.number(3);
            // Entries before version 2 have no four-character item type to compare. Version 2 has
            // a 16-bit id, later versions a 32-bit one.
            if (infeVersion >= 2) {
                const uint64_t id = c.number(infeVersion == 2 ? 2 : 4);
                c.number(2);                             // protection index
                if (c.number(4) == 0x45786966 && !c.bad) // "Exif"
                    return uint32_t(id);
            }
        }
        // Goes by the declared size, not by what was read, so names and other trailing fields are
        // skipped.
        c.at = start + size;
    }
    return std::nullopt;
}

// Where the item `id` lies, from the item location box.
std::optional<ItemPlace> placeOf(const std::vector<uint8_t>& iloc, uint32_t id)
{
    Cursor c {iloc};
    const uint64_t version = c.number(1);
    c.number(3);
    // Four field widths of 4 bits each: 0x4400 means 4-byte offsets, 4-byte lengths, no base
    // offset and no extent index.
    const uint64_t sizes = c.number(2);
    const int offsetSize = int(sizes >> 12), lengthSize = int((sizes >> 8) & 15);
    const int baseSize = int((sizes >> 4) & 15);
    const int indexSize = version == 1 || version == 2 ? int(sizes & 15) : 0;
    const uint64_t count = c.number(version < 2 ? 2 : 4);
    for (uint64_t i = 0; i < count && !c.bad; ++i) {
        ItemPlace place;
        const uint64_t itemId = c.number(version < 2 ? 2 : 4);
        if (version == 1 || version == 2)
            place.constructionMethod = int(c.number(2) & 15);
        c.number(2); // data reference: this file
        const uint64_t base = c.number(baseSize);
        const uint64_t extents = c.number(2);
        // The extents of other items are read as well, because entries vary in length and the next
        // one can be found only by passing through this one.
        for (uint64_t e = 0; e < extents && !c.bad; ++e) {
            c.number(indexSize);
            const uint64_t offset = c.number(offsetSize);
            place.extents.push_back({base + offset, c.number(lengthSize)});
        }
        // The id is compared only after the whole entry was read, so a truncated extent list is
        // never returned.
        if (!c.bad && itemId == id)
            return place;
    }
    return std::nullopt;
}

// The item's bytes: its extents one after the other.
std::vector<uint8_t> itemBytes(TIEStream& stream, const ItemPlace& place, int64_t idatStart)
{
    std::vector<uint8_t> bytes;
    for (const Extent& e : place.extents) {
        // With construction method 1 the offset counts from the idat payload: a payload at 500 and
        // an offset of 20 give position 520.
        const uint64_t start = e.offset + (place.constructionMethod == 1 ? uint64_t(idatStart) : 0);
        // One empty, oversized or out-of-range extent discards the whole item, since leaving it
        // out would shift the later bytes and break the offsets inside the TIFF structure.
        if (e.length == 0 || bytes.size() + e.length > kMaxItemBytes
            || !rangeInside(start, e.length, uint64_t(stream.Size())))
            return {};
        const size_t at = bytes.size();
        bytes.resize(at + size_t(e.length));
        if (stream.Seek(int64_t(start)) != int64_t(start)
            || !stream.ReadExact(bytes.data() + at, size_t(e.length)))
            return {};
    }
    return bytes;
}

std::vector<uint8_t> exifItem(TIEStream& stream)
{
    const int64_t size = stream.Size();
    const std::optional<BmffBox> ftyp = BmffBoxAt(stream, 0, size);
    if (!ftyp || !ftyp->is("ftyp"))
        return {};
    const std::optional<BmffBox> meta = BmffFindBox(stream, ftyp->end, size, "meta");
    // The contents must at least hold the 4 bytes of version and flags that are skipped next.
    if (!meta || meta->end - meta->payload < 4)
        return {};
    const int64_t children = meta->payload + 4; // after its version and flags
    const auto iinfBox = BmffFindBox(stream, children, meta->end, "iinf");
    const auto ilocBox = BmffFindBox(stream, children, meta->end, "iloc");
    if (!iinfBox || !ilocBox)
        return {};
    const auto iinf = boxContents(stream, *iinfBox);
    const auto iloc = boxContents(stream, *ilocBox);
    const std::optional<uint32_t> id = iinf ? exifItemId(*iinf) : std::nullopt;
    const std::optional<ItemPlace> place = id && iloc ? placeOf(*iloc, *id) : std::nullopt;
    // Only file offsets and idat offsets are followed; an item built in another way gives an empty
    // result.
    if (!place || (place->constructionMethod != 0 && place->constructionMethod != 1))
        return {};
    int64_t idat = 0;
    if (place->constructionMethod == 1) {
        const auto idatBox = BmffFindBox(stream, children, meta->end, "idat");
        if (!idatBox)
            return {};
        idat = idatBox->payload;
    }
    return TiffStructureOfHeifExifItem(itemBytes(stream, *place, idat));
}

} // namespace

std::vector<uint8_t> ReadHeifExifItem(TIEStream& stream)
{
    const int64_t position = stream.Position();
    std::vector<uint8_t> tiff = exifItem(stream);
    stream.Seek(position);
    return tiff;
}

std::vector<uint8_t> TiffStructureOfHeifExifItem(const std::vector<uint8_t>& item)
{
    if (item.size() < 4)
        return {};
    const uint32_t skip = (uint32_t(item[0]) << 24) | (uint32_t(item[1]) << 16)
        | (uint32_t(item[2]) << 8) | uint32_t(item[3]);
    // The size test above keeps this subtraction from wrapping. With a stored offset of 6 the TIFF
    // structure starts at byte 10 of the item; an offset equal to the remaining size gives an
    // empty result.
    if (skip > item.size() - 4)
        return {};
    return {item.begin() + 4 + skip, item.end()};
}

} // namespace pelmora
