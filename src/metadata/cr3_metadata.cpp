#include "metadata/cr3_metadata.h"

#include "core/ie_stream.h"
#include "metadata/bmff_boxes.h"
#include "metadata/exif_chain_walk.h"
#include "metadata/exif_directory.h"
#include "metadata/exif_field_copy.h"
#include "metadata/exif_metadata_read.h"
#include "metadata/exif_source_tags.h"
#include "metadata/io_params_vals.h"

#include <cstring>
#include <optional>

namespace pelmora {

namespace {

constexpr uint8_t kCanonUuid[16] = {
    0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0, 0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
constexpr uint16_t kMakerNote = 37500;
// A camera writes a few KiB in each box (its maker note some tens of KiB); more is damage.
constexpr uint64_t kMaxBoxBytes = 4u << 20;

// The payload of one CMT box, held in memory: a whole TIFF structure.
struct TiffBox {
    std::vector<uint8_t> bytes;
    std::optional<TIEMemoryStream> stream;
    ExifDirectory dir;
    uint32_t first = 0; // offset of its directory
};

bool loadTiffBox(TIEStream& stream, const BmffBox& box, TiffBox& into)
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
std::optional<BmffBox> canonBox(TIEStream& stream, int64_t base, int64_t size)
{
    const std::optional<BmffBox> ftyp = BmffBoxAt(stream, base, size);
    uint8_t brand[4];
    if (!ftyp || !ftyp->is("ftyp") || stream.Seek(ftyp->payload) != ftyp->payload
        || !stream.ReadExact(brand, 4) || std::memcmp(brand, "crx ", 4) != 0)
        return std::nullopt;
    const std::optional<BmffBox> moov = BmffFindBox(stream, ftyp->end, size, "moov");
    if (!moov)
        return std::nullopt;
    return BmffFindBox(stream, moov->payload, moov->end, "uuid", kCanonUuid, sizeof kCanonUuid);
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
    const std::optional<BmffBox> canon = canonBox(stream, base, size);
    TiffBox boxes[4];
    bool found[4] = {};
    if (canon) {
        for (int i = 0; i < 4; ++i) {
            const std::string name = "CMT" + std::to_string(i + 1);
            if (const auto box = BmffFindBox(stream, canon->payload, canon->end, name))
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
