/*
 * Keeps camera maker notes readable when they are written at a new place. ClassifyMakerNote tells
 * where a note's directory starts and what its offsets count from; ClearMakerNoteOffsets and
 * RebaseMakerNote take that layout and change the entries accordingly. The layout does not carry
 * the byte order, so those two try both orders, and plausibleDirectory has to accept a directory
 * before its entries are read. Separate functions remove or append a Nikon preview, look up tags
 * by camera make, and rebuild a little-endian directory from the entries that can be kept.
 */
#include "codecs/exif_maker_note_block.h"

#include "codecs/tiff_directory_writer.h"
#include "core/checked_size.h"
#include "core/pelmora_error.h"
#include "metadata/ie_tags_handler.h"
#include "metadata/nikon_preview.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace pelmora {

namespace {

using namespace std::string_view_literals;

// The prefixes hold embedded zeros, which the sv suffix preserves. Built from a plain C string, a
// prefix would end at its first zero, and the one starting with two zeros would be empty and match
// every note.
struct Signature {
    std::string_view prefix;
    MakerNoteOffsets offsets;
    // Counted from the note's first byte, whatever the offsets inside the note count from.
    size_t directoryStart;
};

// Longer prefixes before the shorter ones they begin with.
constexpr Signature kSignatures[] = {
    {"Apple iOS\0"sv, MakerNoteOffsets::SelfRelative, 14},
    {"Nikon\0\x02"sv, MakerNoteOffsets::SelfRelative, 18},
    {"Nikon\0\x01"sv, MakerNoteOffsets::FromTiffHeader, 8},
    {"FUJIFILM"sv, MakerNoteOffsets::SelfRelative, 12},
    {"GENERALE"sv, MakerNoteOffsets::SelfRelative, 12},
    {"OLYMPUS\0"sv, MakerNoteOffsets::SelfRelative, 12},
    {"OM SYSTEM\0"sv, MakerNoteOffsets::SelfRelative, 16},
    {"OLYMP\0"sv, MakerNoteOffsets::FromTiffHeader, 8},
    {"EPSON\0"sv, MakerNoteOffsets::FromTiffHeader, 8},
    {"MINOL\0"sv, MakerNoteOffsets::FromTiffHeader, 8},
    {"CAMER\0"sv, MakerNoteOffsets::FromTiffHeader, 8},
    {"PENTAX \0"sv, MakerNoteOffsets::SelfRelative, 10},
    {"AOC\0"sv, MakerNoteOffsets::FromTiffHeader, 6},
    {"RICOH\0II"sv, MakerNoteOffsets::SelfRelative, 8},
    {"RICOH\0MM"sv, MakerNoteOffsets::SelfRelative, 8},
    {"RICOH\0"sv, MakerNoteOffsets::FromTiffHeader, 8},
    {"Ricoh"sv, MakerNoteOffsets::FromTiffHeader, 8},
    {"MOT\0"sv, MakerNoteOffsets::SelfRelative, 8},
    {"SEMC MS\0"sv, MakerNoteOffsets::SelfRelative, 20},
    {"ISLMAKERNOTE000\0"sv, MakerNoteOffsets::SelfRelative, 24},
    {"KYOCERA"sv, MakerNoteOffsets::SelfRelative, 22},
    {"LEICA0"sv, MakerNoteOffsets::SelfRelative, 8},
    {"GE\x0c\0\0\0\x16\0\0\0"sv, MakerNoteOffsets::SelfRelative, 12},
    {"GE\0\0"sv, MakerNoteOffsets::FromTiffHeader, 18},
    {"GENIC\0"sv, MakerNoteOffsets::FromTiffHeader, 18},
    {"Panasonic\0"sv, MakerNoteOffsets::FromTiffHeader, 12},
    {"QVC\0"sv, MakerNoteOffsets::FromTiffHeader, 6},
    {"DCI\0"sv, MakerNoteOffsets::FromTiffHeader, 6},
    {"SANYO\0"sv, MakerNoteOffsets::FromTiffHeader, 8},
    {"SIGMA\0\0\0"sv, MakerNoteOffsets::FromTiffHeader, 10},
    {"FOVEON\0\0"sv, MakerNoteOffsets::FromTiffHeader, 10},
    {"SONY DSC "sv, MakerNoteOffsets::FromTiffHeader, 12},
    {"SONY CAM "sv, MakerNoteOffsets::FromTiffHeader, 12},
    {"SONY MOBILE"sv, MakerNoteOffsets::FromTiffHeader, 12},
    {"\0\0SONY PIC\0"sv, MakerNoteOffsets::FromTiffHeader, 12},
    {"JVC "sv, MakerNoteOffsets::FromTiffHeader, 4},
    {"KDK"sv, MakerNoteOffsets::None, 0},
    {"VER:"sv, MakerNoteOffsets::None, 0},
};

// Tags whose value is a further directory of the note (at `start` of the value), with offsets
// counted like its own.
struct SubDirectory {
    uint16_t tag;
    // Added to the value's position to reach the entry count. The Ricoh title has 19 characters
    // and a zero, hence 20.
    size_t start;
};
constexpr SubDirectory kOlympusSubDirectories[] = {{0x2010, 0}, {0x2020, 0}, {0x2030, 0},
    {0x2031, 0}, {0x2040, 0}, {0x2050, 0}, {0x3000, 0}, {0x4000, 0}, {0x5000, 0}};
constexpr SubDirectory kNikonSubDirectories[] = {{0x0011, 0}};
// After its "[Ricoh Camera Info]" title.
constexpr SubDirectory kRicohSubDirectories[] = {{0x2001, 20}};
// TIFF's IFD type, whose value is a directory offset by definition. It is also the highest type
// plausibleDirectory accepts.
constexpr uint16_t kTypeIfd = 13;
// Helps to tell the byte orders apart: a count of 20 read in the other order is 5120 and gets
// refused.
constexpr size_t kMaxEntries = 1000;
// The note's main directory is depth 0, so up to five levels below it are followed.
constexpr int kMaxDepth = 4;

// A view that does not own its bytes and does not check positions: callers must first make sure
// that the field lies inside, usually through plausibleDirectory. Reading byte by byte also makes
// alignment irrelevant.
struct NoteBytes {
    std::span<const uint8_t> bytes;
    bool bigEndian = false;

    uint16_t u16(size_t at) const
    {
        const uint8_t* p = bytes.data() + at;
        return bigEndian ? static_cast<uint16_t>((p[0] << 8) | p[1])
                         : static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    uint32_t u32(size_t at) const
    {
        const uint8_t* p = bytes.data() + at;
        return bigEndian
            ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
            : loadLE32(p);
    }
};

// Overwrites four existing bytes; `at + 4` must not exceed the size. The vector never grows here,
// so views of it stay valid.
void putU32(std::vector<uint8_t>& v, size_t at, uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i));
}

// A directory at `start` read in this byte order: a sane entry count, every entry inside the
// note and of a known type.
bool plausibleDirectory(const NoteBytes& n, size_t start)
{
    // The two count bytes must exist before they can be read.
    if (start + 2 > n.bytes.size())
        return false;
    const size_t count = n.u16(start);
    // Twelve bytes per entry. The four-byte link to a next directory is not demanded, and the cap
    // on the count is tested before the multiplication.
    if (count == 0 || count > kMaxEntries || !rangeInside(start + 2, count * 12, n.bytes.size()))
        return false;
    for (size_t i = 0; i < count; ++i) {
        // The type follows the two-byte tag. Where the values point is not checked here; callers
        // test each offset themselves.
        const uint16_t type = n.u16(start + 2 + 12 * i + 2);
        if (type == 0 || type > kTypeIfd)
            return false;
    }
    return true;
}

std::span<const SubDirectory> subDirectories(std::span<const uint8_t> note)
{
    // A note shorter than six bytes gives a shorter head, which then equals none of the
    // six-character names.
    const std::string_view head(
        reinterpret_cast<const char*>(note.data()), std::min<size_t>(note.size(), 6));
    // The zero is part of the comparison, so a note starting with "OLYMPUS" is not taken for
    // "OLYMP".
    if (head == "OLYMP\0"sv || head == "EPSON\0"sv || head == "MINOL\0"sv || head == "CAMER\0"sv)
        return kOlympusSubDirectories;
    if (head.starts_with("Nikon"sv))
        return kNikonSubDirectories;
    if (head.starts_with("Ricoh"sv) || head == "RICOH\0"sv)
        return kRicohSubDirectories;
    // Without a table, only entries of type 13 are followed as directories.
    return {};
}

// The number of value offsets of the directory at `start` that point inside the note when
// counted from the TIFF header, the note lying at `oldOffset`.
size_t offsetsInside(const NoteBytes& n, size_t start, uint32_t oldOffset)
{
    // `start` must already have passed plausibleDirectory in this byte order, as the entries are
    // read unchecked.
    size_t inside = 0;
    const size_t count = n.u16(start);
    for (size_t i = 0; i < count; ++i) {
        const size_t e = start + 2 + 12 * i;
        // 64 bits wide, because a 32-bit count times the type size can exceed 32 bits.
        const uint64_t size = uint64_t(n.u32(e + 4)) * uint64_t(TIFFTypeSize(n.u16(e + 2)));
        const uint32_t offset = n.u32(e + 8);
        // Values of up to four bytes sit in the entry itself and have no offset. The test against
        // `oldOffset` comes first because the unsigned subtraction would wrap for smaller offsets.
        if (size > 4 && offset >= oldOffset && offset - oldOffset < n.bytes.size())
            ++inside;
    }
    return inside;
}

// Reads from `source` and writes to `out`, a copy of the same length. As the two are separate, an
// offset that was already rewritten is never read back and moved twice.
struct Rebase {
    std::vector<uint8_t>& out;
    NoteBytes source;
    std::span<const SubDirectory> subDirectories;
    uint32_t oldOffset;
    uint32_t newOffset;
    // Directory positions already visited. It ends cycles, and spares the work when many entries
    // point to one directory.
    std::set<size_t> seen;

    bool inside(uint32_t offset) const
    {
        return offset >= oldOffset && offset - oldOffset < source.bytes.size();
    }

    void directory(size_t start, int depth)
    {
        // The recursion may pass any position, so the directory is checked at each level; one that
        // fails is left as it is.
        if (depth > kMaxDepth || !seen.insert(start).second || !plausibleDirectory(source, start))
            return;
        const size_t count = source.u16(start);
        for (size_t i = 0; i < count; ++i) {
            const size_t e = start + 2 + 12 * i;
            const uint16_t tag = source.u16(e);
            const uint16_t type = source.u16(e + 2);
            const uint64_t size = uint64_t(source.u32(e + 4)) * uint64_t(TIFFTypeSize(type));
            const auto sub = std::find_if(subDirectories.begin(), subDirectories.end(),
                [tag](const SubDirectory& d) { return d.tag == tag; });
            const bool subDirectory = type == kTypeIfd || sub != subDirectories.end();
            const uint32_t offset = source.u32(e + 8);
            // A sub-directory entry is followed even at four bytes or fewer: a single LONG fills
            // the field, and that LONG is the offset. Offsets that point outside the note are
            // kept, since their target does not move with it.
            if ((size <= 4 && !subDirectory) || !inside(offset))
                continue;
            // With a note moved from 1000 to 1500, offset 1200 becomes 1700. Subtracting first
            // keeps the sum right for moves in either direction.
            putU32(out, e + 8, offset - oldOffset + newOffset, source.bigEndian);
            // The recursion needs a position in the note, not a file offset: 1200 becomes 200, or
            // 220 where the table adds 20.
            if (subDirectory)
                directory(
                    offset - oldOffset + (sub != subDirectories.end() ? sub->start : 0), depth + 1);
        }
    }
};

// Canon keeps a TIFF-like footer holding the offset its note was written at.
void rebaseFooter(std::vector<uint8_t>& out, uint32_t oldOffset, uint32_t newOffset)
{
    if (out.size() < 8)
        return;
    const size_t at = out.size() - 8;
    // The footer's own marker gives its byte order, independently of the one chosen for the
    // directory.
    const bool le = out[at] == 'I' && out[at + 1] == 'I' && out[at + 2] == 42 && out[at + 3] == 0;
    const bool be = out[at] == 'M' && out[at + 1] == 'M' && out[at + 2] == 0 && out[at + 3] == 42;
    if (!le && !be)
        return;
    const NoteBytes footer {std::span<const uint8_t>(out), be};
    // Only a footer that records exactly the old offset is updated, because this runs on notes of
    // other makes too and their last bytes may resemble a marker.
    if (footer.u32(at + 4) == oldOffset)
        putU32(out, at + 4, newOffset, be);
}

} // namespace

MakerNoteLayout ClassifyMakerNote(std::span<const uint8_t> note)
{
    const std::string_view text(reinterpret_cast<const char*>(note.data()), note.size());
    // The first match wins, and the directory behind it is not checked here. Later functions must
    // therefore test it themselves.
    for (const Signature& s : kSignatures)
        if (text.starts_with(s.prefix))
            return {s.offsets, s.directoryStart};
    // The notes without a header (Canon, Casio, Minolta, Nikon's oldest, FLIR ...) are a
    // directory at their first byte whose offsets count from the TIFF header.
    for (bool bigEndian : {false, true})
        if (plausibleDirectory(NoteBytes {note, bigEndian}, 0))
            return {MakerNoteOffsets::FromTiffHeader, 0};
    // RebaseMakerNote returns a note of this kind unchanged.
    return {MakerNoteOffsets::Unknown, 0};
}

// Works on the main directory only and changes the note in place without resizing it. The first
// byte order that gives a plausible directory is used.
void ClearMakerNoteOffsets(
    std::vector<uint8_t>& note, const MakerNoteLayout& layout, std::span<const uint16_t> tags)
{
    const size_t start = layout.directoryStart;
    for (bool bigEndian : {false, true}) {
        const NoteBytes n {std::span<const uint8_t>(note), bigEndian};
        if (!plausibleDirectory(n, start))
            continue;
        const size_t count = n.u16(start);
        for (size_t i = 0; i < count; ++i) {
            const size_t e = start + 2 + 12 * i;
            const uint64_t size = uint64_t(n.u32(e + 4)) * uint64_t(TIFFTypeSize(n.u16(e + 2)));
            // Only values held in the entry are zeroed. For a longer value the field is the offset
            // of its data, and the entry would then point elsewhere.
            if (size <= 4 && std::find(tags.begin(), tags.end(), n.u16(e)) != tags.end())
                putU32(note, e + 8, 0, bigEndian);
        }
        // Stops here so that the same bytes are not also read in the other order.
        return;
    }
}

// Returns true only if the note was changed. Its length stays the same, so offsets to its other
// values remain valid.
bool DropDetachedNikonPreview(std::vector<uint8_t>& note)
{
    const std::optional<NikonPreviewPlace> place = FindNikonPreview(note);
    if (!place || place->inside)
        return false;
    const NoteBytes n {std::span<const uint8_t>(note), place->bigEndian};
    const size_t count = n.u16(place->directory);
    // The later entries and the next-directory field move up over it.
    const auto entry = note.begin() + long(place->entry);
    // Past the last entry and the four-byte next-directory field, so that field moves along with
    // the entries.
    const auto end = note.begin() + long(place->directory + 2 + 12 * count + 4);
    // With three entries and the second one dropped, the 16 bytes from offset 26 of the directory
    // move to offset 14. The ranges may overlap, which std::copy allows when moving towards the
    // front. The last 12 bytes are then zeroed.
    std::copy(entry + 12, end, entry);
    std::fill(end - 12, end, uint8_t {0});
    const uint16_t left = static_cast<uint16_t>(count - 1);
    note[place->directory] = static_cast<uint8_t>(place->bigEndian ? left >> 8 : left);
    note[place->directory + 1] = static_cast<uint8_t>(place->bigEndian ? left : left >> 8);
    return true;
}

bool AttachNikonPreview(std::vector<uint8_t>& note, std::span<const uint8_t> preview)
{
    const std::optional<NikonPreviewPlace> place = FindNikonPreview(note);
    // The length field is not rewritten, so the preview must have exactly the length the note
    // already declares.
    if (!place || place->inside || place->startField == 0 || preview.empty()
        || preview.size() != place->length)
        return false;
    // Puts the preview at an even position.
    if (note.size() % 2 != 0)
        note.push_back(0);
    // Taken before the insertion, while the size is still the preview's position. The offset
    // counts from the TIFF header inside the note, not from the note's first byte.
    const size_t start = note.size() - kNikonNoteTiffHeader;
    if (start > std::numeric_limits<uint32_t>::max())
        return false;
    // This may reallocate, so `preview` must not be a view of `note`.
    note.insert(note.end(), preview.begin(), preview.end());
    putU32(note, place->startField, static_cast<uint32_t>(start), place->bigEndian);
    return true;
}

std::vector<uint8_t> RebaseMakerNote(std::span<const uint8_t> note, const MakerNoteLayout& layout,
    uint32_t oldOffset, uint32_t newOffset)
{
    std::vector<uint8_t> out(note.begin(), note.end());
    // Offsets that count from within the note stay right wherever it goes, so a plain copy will
    // do.
    if (layout.offsets != MakerNoteOffsets::FromTiffHeader || oldOffset == newOffset)
        return out;
    // The byte order whose reading finds the most values inside the note.
    const NoteBytes le {note, false};
    const NoteBytes be {note, true};
    const size_t start = layout.directoryStart;
    // The added 1 separates a plausible directory with no offsets inside (1) from an implausible
    // one (0). On a tie below, little-endian is used.
    const size_t leInside
        = plausibleDirectory(le, start) ? offsetsInside(le, start, oldOffset) + 1 : 0;
    const size_t beInside
        = plausibleDirectory(be, start) ? offsetsInside(be, start, oldOffset) + 1 : 0;
    if (leInside == 0 && beInside == 0)
        return out;
    Rebase rebase {
        out, beInside > leInside ? be : le, subDirectories(note), oldOffset, newOffset, {}};
    rebase.directory(start, 0);
    rebaseFooter(out, oldOffset, newOffset);
    return out;
}

// The span refers to static storage and stays valid after the call; other makes get an empty one.
std::span<const uint16_t> makerNoteDetachedDataTags(std::string_view make)
{
    static constexpr uint16_t kCanon[] = {0x0083}; // OriginalDecisionDataOffset
    if (make.starts_with("Canon") || make.starts_with("CANON"))
        return kCanon;
    return {};
}

std::span<const uint16_t> makerNoteFileOffsetTags(std::string_view make)
{
    // Make prefix | tags holding an offset into the camera's file
    struct MakeTags {
        std::string_view makePrefix;
        std::span<const uint16_t> tags;
    };
    static constexpr uint16_t kCanon[] = {0x0083}; // OriginalDecisionDataOffset
    // Konica Minolta needs its own row below, as only the start of the make is compared. Prefixes
    // in the table must be lower case, like the lowered make.
    static constexpr uint16_t kMinolta[]
        = {0x0088, 0x0089}; // PreviewImageStart, PreviewImageLength
    static constexpr MakeTags kTable[] = {
        {"canon", kCanon},
        {"minolta", kMinolta},
        {"konica minolta", kMinolta},
    };
    std::string lower(make);
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const MakeTags& entry : kTable) {
        if (lower.starts_with(entry.makePrefix))
            return entry.tags;
    }
    return {};
}
// Expects a little-endian directory at the first byte, with offsets counted from there. The
// result's offsets count from the same origin as `blockOffset`. Entries keep their order; a note
// under 12 bytes gives an empty block.
std::vector<uint8_t> buildMakerNoteBlock(
    std::span<const uint8_t> makerNote, uint32_t blockOffset, std::span<const uint16_t> dropTags)
{
    constexpr uint64_t kMaxKeptValue = 1024;
    if (makerNote.size() < 12)
        return {};
    const size_t declared = loadLE16(makerNote.data());
    // The declared count is capped by what fits: 100 bytes hold at most 8 entries, even if 50 are
    // declared.
    const size_t present = std::min(declared, (makerNote.size() - 2) / 12);

    std::vector<TIFFDirEntry> kept;
    std::vector<std::span<const uint8_t>>
        values; // the out-of-line value of each kept entry, or empty
    for (size_t i = 0; i < present; ++i) {
        const uint8_t* p = makerNote.data() + 2 + i * 12;
        TIFFDirEntry e {loadLE16(p), loadLE16(p + 2), loadLE32(p + 4), loadLE32(p + 8)};
        uint64_t size = uint64_t {e.count} * static_cast<uint64_t>(TIFFTypeSize(e.type));
        // Values of 1024 bytes or more are left out together with their entries, as are the tags
        // in `dropTags`.
        if (size >= kMaxKeptValue
            || std::find(dropTags.begin(), dropTags.end(), e.tag) != dropTags.end())
            continue;
        if (size > 4 && !rangeInside(e.valueOrOffset, size, makerNote.size()))
            continue; // its value is not in the maker note: copying it would invent data
        kept.push_back(e);
        // Added in step with `kept`, so one index serves both. The spans view `makerNote`, which
        // must outlive the loop below.
        values.push_back(
            size > 4 ? makerNote.subspan(e.valueOrOffset, size) : std::span<const uint8_t>());
    }

    std::vector<uint8_t> block;
    appendLE16(block, static_cast<uint16_t>(kept.size()));
    std::vector<uint8_t> data;
    // Count, entries and next-directory field: three entries put the data at 42. With a
    // `blockOffset` of 1000 the first value gets offset 1042.
    const size_t dataStart = 2 + kept.size() * 12 + 4;
    for (size_t i = 0; i < kept.size(); ++i) {
        TIFFDirEntry e = kept[i];
        if (!values[i].empty()) {
            uint64_t offset = uint64_t {blockOffset} + dataStart + data.size();
            enforce(offset <= std::numeric_limits<uint32_t>::max(), ErrorCode::TooLarge,
                "maker note beyond 4 GiB");
            e.valueOrOffset = static_cast<uint32_t>(offset);
            data.insert(data.end(), values[i].begin(), values[i].end());
            // `dataStart` is always even, so padding each value to an even length keeps the next
            // one at an even position in the block.
            if (data.size() % 2 != 0)
                data.push_back(0);
        }
        appendLE16(block, e.tag);
        appendLE16(block, e.type);
        appendLE32(block, e.count);
        appendLE32(block, e.valueOrOffset);
    }
    appendLE32(block, 0); // next directory: none
    // The data must follow the directory directly, since the offsets above were computed from
    // `dataStart`.
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

} // namespace pelmora
