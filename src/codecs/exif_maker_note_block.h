#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pelmora {

// How a camera's maker note finds its values, as far as it matters for moving the note.
enum class MakerNoteOffsets {
    None,           // not a directory, or a directory whose values all sit in the entries
    SelfRelative,   // counted from the note itself or from a header inside it: moves freely
    FromTiffHeader, // counted from the TIFF header of the EXIF structure: must be rebased
    Unknown,        // a directory of a kind not known here; may count from the TIFF header
};

struct MakerNoteLayout {
    MakerNoteOffsets offsets = MakerNoteOffsets::Unknown;
    size_t directoryStart = 0; // where its directory begins inside the note
};

// Recognises a maker note by its header (or, for the headerless notes, by a directory at its
// first byte).
MakerNoteLayout ClassifyMakerNote(std::span<const uint8_t> note);

// A note whose offsets count from the TIFF header, moved from `oldOffset` to `newOffset` of
// its structure: every offset of its directory, and of the sub-directories it is known to
// hold, that points inside the note moves by the same amount, and so does the copy of the
// note's own offset that some cameras keep in a footer. Offsets to data outside the note (a
// preview in the camera's file) are left as they are. Answers the note unchanged when no
// directory is found where the layout says.
std::vector<uint8_t> RebaseMakerNote(std::span<const uint8_t> note, const MakerNoteLayout& layout,
    uint32_t oldOffset, uint32_t newOffset);

// Sets the inline values of `tags` in the note's directory to 0: tags whose value is an offset
// into the camera's file, to data that does not travel with the note.
void ClearMakerNoteOffsets(
    std::vector<uint8_t>& note, const MakerNoteLayout& layout, std::span<const uint16_t> tags);

// A Nikon note's preview that the camera wrote after the note (PreviewIFD), where no copy of the
// note finds it, carried with the note: `preview` (its bytes as the source held them) is
// appended to the note and its start set to match. Answers false, changing nothing, for a note
// whose preview lies inside it, for other notes, and for a preview of another length.
bool AttachNikonPreview(std::vector<uint8_t>& note, std::span<const uint8_t> preview);

// Removes the preview sub-directory (PreviewIFD) from such a note when the preview it names
// does not lie inside the note and is not carried: no pointer then leads to unrelated bytes.
// The directory shrinks by the entry, and the note keeps its size. Answers whether it was
// removed; other notes are left as they are.
bool DropDetachedNikonPreview(std::vector<uint8_t>& note);

// A maker note held as the record's little-endian directory (offsets counting from its first
// byte), rebuilt for a block placed at `blockOffset` of the output structure: entries whose
// value is 1024 bytes or more are dropped, and so are entries whose value lies outside the
// maker note and the tags in `dropTags`; values longer than 4 bytes follow the entries, each
// padded to an even length, with their offsets rebased. The entries are followed by a zero
// next-directory field, as in the camera's own directory, so that readers which look for it do
// not take the first value for a link. Answers an empty vector when `makerNote` is shorter than
// 12 bytes.
std::vector<uint8_t> buildMakerNoteBlock(std::span<const uint8_t> makerNote, uint32_t blockOffset,
    std::span<const uint16_t> dropTags = {});

// Maker-note tags of `make` whose 4-byte value is a file offset to data outside the maker note
// (a preview image, decision data): copied unchanged they would point at unrelated bytes of the
// new file, so the maker-note block leaves them out.
std::span<const uint16_t> makerNoteFileOffsetTags(std::string_view make);

// Of those, the tags whose data lies outside the EXIF structure altogether (Canon's decision
// data, found by file offset): no copy of the note can keep it.
std::span<const uint16_t> makerNoteDetachedDataTags(std::string_view make);

} // namespace pelmora
