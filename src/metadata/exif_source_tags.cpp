#include "metadata/exif_source_tags.h"

#include "core/ie_stream.h"
#include "metadata/exif_directory.h"
#include "metadata/exif_metadata_read.h"
#include "metadata/ie_tags_handler.h"
#include "metadata/io_params_vals.h"
#include "metadata/nikon_preview.h"

#include <algorithm>
#include <optional>

namespace pelmora {

namespace {

constexpr uint16_t kMakerNote = 37500;
constexpr uint16_t kTypeIfd = 13;
// A camera's maker note rarely reaches 1 MiB (a few embed a preview); other values are texts
// and short arrays. Larger values are damage or a hostile file, and are not kept.
constexpr uint64_t kMaxMakerNoteBytes = 16u << 20;
constexpr uint64_t kMaxValueBytes = 1u << 20;

// Pointers to other directories: the writer makes its own.
bool isPointerTag(ExifDirKind kind, uint16_t tag)
{
    switch (kind) {
    case ExifDirKind::Ifd0:
        return tag == 34665 || tag == 34853 || tag == 40965 || tag == 330;
    case ExifDirKind::Exif:
        return tag == 40965 || tag == 34665 || tag == 34853;
    default:
        return false;
    }
}

bool kept(ExifDirKind kind, const ExifEntry& e)
{
    if (e.type == 0 || e.type == kTypeIfd || TIFFTypeSize(e.type) == 0 || isPointerTag(kind, e.tag))
        return false;
    return kind != ExifDirKind::Ifd0 || !IsImageStructureTag(e.tag);
}

constexpr uint16_t kDngPrivateData = 50740;

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A DNG file keeps the camera's maker note in its private data ("Adobe", "MakN", length, the
// note's byte order, the offset it had in the camera's file, the note): it goes back where a
// maker note belongs.
void captureDngMakerNote(const ExifDirectory& ifd0, TIEExifSourceTags& into)
{
    static constexpr char kMakerNoteBlock[] = {'A', 'd', 'o', 'b', 'e', 0, 'M', 'a', 'k', 'N'};
    constexpr size_t kHeader = sizeof kMakerNoteBlock + 4 + 2 + 4;
    const ExifEntry* entry = ifd0.find(kDngPrivateData);
    if (entry == nullptr || into.find(ExifDirKind::Exif, kMakerNote) != nullptr)
        return;
    const std::vector<uint8_t> data = ifd0.wholeValue(*entry, kMaxMakerNoteBytes);
    if (data.size() <= kHeader
        || !std::equal(std::begin(kMakerNoteBlock), std::end(kMakerNoteBlock), data.begin()))
        return;
    const uint32_t length = be32(data.data() + sizeof kMakerNoteBlock);
    const uint8_t* order = data.data() + sizeof kMakerNoteBlock + 4;
    const bool bigEndian = order[0] == 'M' && order[1] == 'M';
    if (length < 6 || length - 6 > data.size() - kHeader
        || (!bigEndian && (order[0] != 'I' || order[1] != 'I')))
        return;
    const auto note = data.begin() + kHeader;
    into.makerNoteOffset = be32(data.data() + sizeof kMakerNoteBlock + 6);
    into.makerNoteBigEndian = bigEndian;
    into.dir(ExifDirKind::Exif)
        .push_back({kMakerNote, 7, length - 6, std::vector<uint8_t>(note, note + (length - 6))});
}

// The bytes of a Nikon note's preview that lies after the note in the structure of `d`.
void captureDetachedPreview(const ExifDirectory& d, uint32_t noteOffset,
    const std::vector<uint8_t>& note, TIEExifSourceTags& into)
{
    const std::optional<NikonPreviewPlace> place = FindNikonPreview(note);
    if (!place || place->inside || place->startField == 0 || place->length == 0
        || place->length > kMaxValueBytes)
        return;
    std::vector<uint8_t> preview(place->length);
    const uint64_t at = uint64_t(noteOffset) + kNikonNoteTiffHeader + place->start;
    if (d.readExactAt(at, preview.data(), preview.size()))
        into.makerNotePreview = std::move(preview);
}

void putU32(uint8_t* p, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
}

} // namespace

const ExifSourceEntry* TIEExifSourceTags::find(ExifDirKind kind, uint16_t tag) const
{
    for (const ExifSourceEntry& e : dir(kind))
        if (e.tag == tag)
            return &e;
    return nullptr;
}

bool TIEExifSourceTags::empty() const
{
    return std::all_of(
        std::begin(m_dirs), std::end(m_dirs), [](const auto& d) { return d.empty(); });
}

void TIEExifSourceTags::clear()
{
    *this = TIEExifSourceTags();
}

bool IsImageStructureTag(uint16_t tag)
{
    // Strips, tiles, compression, sample layout and the YCbCr description of the data.
    static constexpr uint16_t kLayout[] = {254, 255, 256, 257, 258, 259, 262, 263, 264, 265, 266,
        273, 277, 278, 279, 280, 281, 284, 286, 287, 288, 289, 290, 291, 292, 293, 297, 317, 320,
        321, 322, 323, 324, 325, 332, 333, 334, 336, 337, 338, 339, 340, 341, 342, 343, 347, 351,
        512, 513, 514, 515, 517, 518, 519, 520, 521, 529, 530, 531, 532,
        // Blocks the record holds in fields of their own: XMP, IPTC, ICC profile; and blocks
        // that describe the old image: Photoshop resources (their thumbnail), layer data.
        700, 33723, 34377, 34675, 37724, 37500};
    if (std::find(std::begin(kLayout), std::end(kLayout), tag) != std::end(kLayout))
        return true;
    // DNG's description of the raw sensor data and its private blocks.
    return tag >= 50706 && tag <= 51199;
}

void CaptureExifSourceTags(
    const ExifDirectory* const (&dirs)[kExifDirKinds], TIEExifSourceTags& into)
{
    into.clear();
    into.bigEndian = dirs[0]->bigEndian();
    into.makerNoteBigEndian = into.bigEndian;
    for (int k = 0; k < kExifDirKinds; ++k) {
        const auto kind = static_cast<ExifDirKind>(k);
        const ExifDirectory& d = *dirs[k];
        for (const ExifEntry& e : d.entries()) {
            if (!kept(kind, e) || into.find(kind, e.tag) != nullptr)
                continue;
            const bool makerNote = kind == ExifDirKind::Exif && e.tag == kMakerNote;
            const uint64_t size = uint64_t(e.count) * uint64_t(TIFFTypeSize(e.type));
            if (size > (makerNote ? kMaxMakerNoteBytes : kMaxValueBytes))
                continue;
            ExifSourceEntry entry {e.tag, e.type, e.count, {}};
            if (size <= 4) {
                entry.value.assign(e.raw, e.raw + size);
            } else {
                entry.value.resize(static_cast<size_t>(size));
                if (!d.readExactAt(e.value, entry.value.data(), entry.value.size()))
                    continue; // runs past the end of the file: nothing invented in its place
                if (makerNote) {
                    into.makerNoteOffset = e.value;
                    captureDetachedPreview(d, e.value, entry.value, into);
                }
            }
            into.dir(kind).push_back(std::move(entry));
        }
    }
    captureDngMakerNote(*dirs[0], into);
}

void ReadExifFieldsFromSourceTags(const TIEExifSourceTags& tags, TIOParamsVals& into)
{
    // The values laid out in one buffer, each entry pointing at its own, as in a file.
    std::vector<uint8_t> bytes(8, 0);
    std::vector<ExifEntry> lists[kExifDirKinds];
    for (int k = 0; k < kExifDirKinds; ++k) {
        for (const ExifSourceEntry& s : tags.dir(static_cast<ExifDirKind>(k))) {
            ExifEntry e;
            e.tag = s.tag;
            e.type = s.type;
            e.count = s.count;
            if (s.value.size() <= 4) {
                std::copy(s.value.begin(), s.value.end(), e.raw);
            } else {
                putU32(e.raw, static_cast<uint32_t>(bytes.size()), tags.bigEndian);
                bytes.insert(bytes.end(), s.value.begin(), s.value.end());
            }
            lists[k].push_back(e);
        }
    }
    TIEMemoryStream stream(bytes.data(), bytes.size());
    ExifDirectory dirs[kExifDirKinds];
    for (int k = 0; k < kExifDirKinds; ++k) {
        dirs[k] = ExifDirectory(stream, 0, static_cast<int64_t>(bytes.size()), tags.bigEndian);
        for (ExifEntry& e : lists[k])
            e.value = dirs[k].u32(e.raw);
        dirs[k].entries() = std::move(lists[k]);
    }
    ReadExifFields(dirs[0], dirs[1], dirs[2], into);
}

} // namespace pelmora
