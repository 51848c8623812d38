#include "metadata/cr3_metadata.h"

#include "core/ie_stream.h"
#include "metadata/exif_chain_walk.h"
#include "metadata/exif_directory.h"
#include "metadata/exif_field_copy.h"
#include "metadata/exif_metadata_read.h"
#include "metadata/exif_source_tags.h"
#include "metadata/io_params_vals.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace pelmora {

namespace {

using namespace std::string_view_literals;

constexpr uint8_t kCanonUuid[16] = {
    0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0, 0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
constexpr uint16_t kMakerNote = 37500;
// A camera writes a few KiB in each box (its maker note some tens of KiB); more is damage.
constexpr uint64_t kMaxBoxBytes = 4u << 20;
// Boxes looked at in one container before giving up on a damaged or hostile file.
constexpr int kMaxBoxes = 64;

struct Box {
    std::array<char, 4> type {};
    int64_t payload = 0; // where the contents start
    int64_t end = 0;
};

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The box header at `at`, its end bounded by `limit`.
std::optional<Box> boxAt(TIEStream& stream, int64_t at, int64_t limit)
{
    uint8_t head[16];
    if (at + 8 > limit || stream.Seek(at) != at || !stream.ReadExact(head, 8))
        return std::nullopt;
    Box box;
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
    if (size < uint64_t(box.payload - at) || size > uint64_t(limit - at))
        return std::nullopt;
    box.end = at + int64_t(size);
    return box;
}

bool isType(const Box& box, std::string_view type)
{
    return std::string_view(box.type.data(), 4) == type;
}

// The first box of `type` between `from` and `to` whose contents begin with `prefix`.
std::optional<Box> findBox(TIEStream& stream, int64_t from, int64_t to, std::string_view type,
    const uint8_t* prefix = nullptr, size_t prefixBytes = 0)
{
    int64_t at = from;
    for (int i = 0; i < kMaxBoxes && at < to; ++i) {
        const std::optional<Box> box = boxAt(stream, at, to);
        if (!box)
            return std::nullopt;
        if (isType(*box, type)) {
            uint8_t head[16];
            if (prefixBytes == 0)
                return box;
            if (box->end - box->payload >= int64_t(prefixBytes)
                && stream.Seek(box->payload) == box->payload && stream.ReadExact(head, prefixBytes)
                && std::memcmp(head, prefix, prefixBytes) == 0)
                return Box {box->type, box->payload + int64_t(prefixBytes), box->end};
        }
        at = box->end;
    }
    return std::nullopt;
}

// The payload of one CMT box, held in memory: a whole TIFF structure.
struct TiffBox {
    std::vector<uint8_t> bytes;
    std::optional<TIEMemoryStream> stream;
    ExifDirectory dir;
    uint32_t first = 0; // offset of its directory
};

bool loadTiffBox(TIEStream& stream, const Box& box, TiffBox& into)
{
    const int64_t size = box.end - box.payload;
    if (size < 8 || uint64_t(size) > kMaxBoxBytes)
        return false;
    into.bytes.resize(size_t(size));
    if (stream.Seek(box.payload) != box.payload
        || !stream.ReadExact(into.bytes.data(), into.bytes.size()))
        return false;
    const uint8_t* h = into.bytes.data();
    if (h[0] != h[1] || (h[0] != 'I' && h[0] != 'M'))
        return false;
    into.stream.emplace(into.bytes.data(), into.bytes.size());
    into.dir = ExifDirectory(*into.stream, 0, size, h[0] == 'M');
    into.first = into.dir.u32(h + 4);
    return into.first >= 8 && walkExifChain(into.dir, into.first, 0, false).found;
}

// The movie box's Canon box, when the file is a CR3 file.
std::optional<Box> canonBox(TIEStream& stream, int64_t base, int64_t size)
{
    const std::optional<Box> ftyp = boxAt(stream, base, size);
    uint8_t brand[4];
    if (!ftyp || !isType(*ftyp, "ftyp") || stream.Seek(ftyp->payload) != ftyp->payload
        || !stream.ReadExact(brand, 4) || std::memcmp(brand, "crx ", 4) != 0)
        return std::nullopt;
    const std::optional<Box> moov = findBox(stream, ftyp->end, size, "moov");
    if (!moov)
        return std::nullopt;
    return findBox(stream, moov->payload, moov->end, "uuid", kCanonUuid, sizeof kCanonUuid);
}

// The note of CMT3 as the EXIF directory's maker note: its directory and what follows, its
// offsets counting from the box's TIFF header.
void keepMakerNote(const TiffBox& note, TIEExifSourceTags& tags)
{
    if (note.first >= note.bytes.size())
        return;
    tags.makerNoteOffset = note.first;
    tags.makerNoteBigEndian = note.dir.bigEndian();
    std::vector<uint8_t> value(note.bytes.begin() + note.first, note.bytes.end());
    const auto count = static_cast<uint32_t>(value.size());
    tags.dir(ExifDirKind::Exif).push_back({kMakerNote, 7, count, std::move(value)});
}

} // namespace

bool ReadCr3Metadata(TIEStream& stream, int64_t base, TIOParamsVals& params)
{
    const int64_t position = stream.Position();
    const int64_t size = stream.Size();
    const std::optional<Box> canon = canonBox(stream, base, size);
    TiffBox boxes[4];
    bool found[4] = {};
    if (canon) {
        for (int i = 0; i < 4; ++i) {
            const std::string name = "CMT" + std::to_string(i + 1);
            if (const auto box = findBox(stream, canon->payload, canon->end, name))
                found[i] = loadTiffBox(stream, *box, boxes[i]);
        }
    }
    stream.Seek(position);
    if (!found[0])
        return false;
    // IFD0, EXIF, GPS, Interop: a CR3 file has no Interop directory.
    ExifDirectory none(stream, 0, 0, boxes[0].dir.bigEndian());
    const ExifDirectory* dirs[kExifDirKinds] = {
        &boxes[0].dir, found[1] ? &boxes[1].dir : &none, found[3] ? &boxes[3].dir : &none, &none};
    TIOParamsVals temp(params.Owner());
    ReadExifFields(*dirs[0], *dirs[1], *dirs[2], temp);
    CaptureExifSourceTags(dirs, temp.EXIF_SourceTags);
    if (found[2])
        keepMakerNote(boxes[2], temp.EXIF_SourceTags);
    copyEXIFFields(temp, params);
    params.EXIF_HASEXIF = true;
    return true;
}

} // namespace pelmora
