// Which maker notes the EXIF reader keeps, and how it rewrites them.
#include "core/ie_stream.h"
#include "metadata/exif_metadata_read.h"
#include "metadata/io_params_vals.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pelmora;
using pelmora::test::TiffBuilder;

namespace {

// A test entry whose value-or-offset is kValue points at the start of the note's values.
constexpr uint32_t kValue = 0xFEEDF00D;

struct NoteEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t valueOrOffset; // in the file's byte order when written
};

// A file whose EXIF directory's MakerNote is a directory of `entries` at the note's first byte,
// followed by `values`; offsets in the entries count from the TIFF base, so the caller gets
// the note's own offset to compute them.
struct NoteFile {
    std::vector<uint8_t> bytes;
    uint32_t noteOffset = 0;
};

NoteFile makeFile(bool bigEndian, const std::vector<NoteEntry>& entries,
    const std::vector<uint8_t>& values, uint16_t declaredCount)
{
    // Pass 1 finds where the note lands; pass 2 writes offsets that point into it.
    NoteFile f;
    for (int pass = 0; pass < 2; ++pass) {
        TiffBuilder b(bigEndian);
        const int ifd0 = b.addDirectory();
        const int exif = b.addDirectory(false);
        b.addPointer(ifd0, 34665, exif);
        std::vector<uint8_t> note = b.u16(declaredCount);
        const uint32_t valuesAt = f.noteOffset + 2 + 12 * static_cast<uint32_t>(entries.size());
        for (const NoteEntry& e : entries) {
            for (auto part : {b.u16(e.tag), b.u16(e.type), b.u32(e.count)})
                note.insert(note.end(), part.begin(), part.end());
            const uint32_t v = e.valueOrOffset == kValue ? valuesAt : e.valueOrOffset;
            auto part = b.u32(v);
            note.insert(note.end(), part.begin(), part.end());
        }
        note.insert(note.end(), values.begin(), values.end());
        b.addByte(exif, 37500, 7, note);
        f.bytes = b.build();
        const auto at = std::search(f.bytes.begin(), f.bytes.end(), note.begin(),
            note.begin() + std::min<ptrdiff_t>(8, static_cast<ptrdiff_t>(note.size())));
        f.noteOffset = static_cast<uint32_t>(at - f.bytes.begin());
    }
    return f;
}

std::vector<uint8_t> readNote(const NoteFile& f)
{
    TIEMemoryStream stream(f.bytes.data(), f.bytes.size());
    TIOParamsVals p;
    EXPECT_TRUE(TIFFReadStreamMetadata(stream, p, TIFFMetadataReadOptions {}));
    return p.EXIF_MakerNote.Stream();
}

TEST(ExifMakerNote, PlainDirectoryIsRewrittenLittleEndianWithItsValues)
{
    for (bool bigEndian : {false, true}) {
        const std::vector<uint8_t> values {'C', 'a', 'n', 'o', 'n', ' ', 'X', 0};
        const std::vector<NoteEntry> entries {
            {1, 3, 1, bigEndian ? 0x00070000u : 7u}, // inline SHORT 7
            {6, 2, 8, kValue},                       // text in the values
        };
        const NoteFile f = makeFile(bigEndian, entries, values, 2);
        const std::vector<uint8_t> note = readNote(f);
        ASSERT_EQ(note.size(), 2 + 2 * 12 + values.size()) << bigEndian;
        EXPECT_EQ(note[0], 2);
        EXPECT_EQ(note[1], 0);
        // Entry 1: tag 1, type 3, count 1, inline bytes as in the file.
        EXPECT_EQ(note[2], 1);
        EXPECT_EQ(note[4], 3);
        EXPECT_EQ(note[6], 1);
        EXPECT_EQ(bigEndian ? note[11] : note[10], 7) << bigEndian;
        // Entry 2: value copied right behind the entries, offset relative to the note.
        EXPECT_EQ(note[14], 6);
        EXPECT_EQ(note[22], 26);
        EXPECT_EQ(
            std::string(note.begin() + 26, note.end()), std::string(values.begin(), values.end()));
    }
}

TEST(ExifMakerNote, NotesThatAreNoPlainDirectoryAreDropped)
{
    const std::vector<uint8_t> values(16, 0x41);
    struct Case {
        const char* name;
        std::vector<NoteEntry> entries;
        uint16_t declaredCount;
    };
    const Case cases[] = {
        {"more than 256 entries", {{1, 3, 1, 1}}, 257},
        {"block shorter than its entries", {{1, 3, 1, 1}}, 20},
        {"unknown type discards everything", {{1, 3, 1, 1}, {2, 13, 1, 1}}, 2},
    };
    for (const Case& c : cases) {
        const NoteFile f = makeFile(false, c.entries, values, c.declaredCount);
        EXPECT_TRUE(readNote(f).empty()) << c.name;
    }
}

TEST(ExifMakerNote, EntriesThatCannotBeCopiedAreLeftOut)
{
    const std::vector<uint8_t> values(16, 0x41);
    const std::vector<NoteEntry> entries {
        {1, 3, 1, 5},               // kept
        {2, 3, 1, 0},               // value-or-offset 0: dropped
        {3, 7, 16, 0x7FFFFFF0},     // value past the end of the stream: dropped
        {4, 7, 0xFFFFFFF0, kValue}, // count not below the stream size: dropped
        {5, 7, 16, kValue},         // kept, 16 bytes copied
    };
    const NoteFile f = makeFile(false, entries, values, 5);
    const std::vector<uint8_t> note = readNote(f);
    ASSERT_GE(note.size(), 2u + 5 * 12);
    EXPECT_EQ(note[0], 2); // count rewritten to the entries kept
    EXPECT_EQ(note[2], 1);
    EXPECT_EQ(note[14], 5);
    EXPECT_EQ(note.size(), 2 + 5 * 12 + 16u); // values start behind all five declared slots
    TIOParamsVals p;
    TIEMemoryStream stream(f.bytes.data(), f.bytes.size());
    TIFFReadStreamMetadata(stream, p, TIFFMetadataReadOptions {});
    EXPECT_EQ(p.EXIF_MakerNote.GetRawData(5), values);
}

TEST(ExifMakerNote, EmptyDirectoryKeepsJustItsCount)
{
    const NoteFile f = makeFile(false, {}, {0, 0, 0, 0}, 0);
    const std::vector<uint8_t> note = readNote(f);
    EXPECT_EQ(note, (std::vector<uint8_t> {0, 0}));
}

} // namespace
