/*
 * Checks the complete EXIF block for a JPEG APP1 segment: its identifier, its directory layout,
 * the linking of a thumbnail directory and the length limit. Each test fills a record, calls
 * SaveEXIFToStandardBuffer() and, where the structure matters, reads the result back through
 * structureOf(). setLargeMakerNote() and FakeThumbnailWriter supply the two parts that may be
 * dropped, in sizes chosen to land on either side of the limit. Ordinary fields may not be
 * dropped, so a block they make too long has to end in an error.
 */
#include "codecs/exif_standard_buffer_writer.h"

#include "core/pelmora_error.h"
#include "core/safe_stream_write.h"
#include "metadata/ie_marker_list.h"
#include "metadata/io_params_vals.h"
#include "tests/codecs/tiff_layout_reader.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using test::TiffLayout;

// The TIFF structure behind the six identifier bytes.
TiffLayout structureOf(const std::vector<uint8_t>& buffer)
{
    EXPECT_GE(buffer.size(), 6u);
    // TIFF offsets count from the structure's own header, so the identifier must be cut off for
    // them to match positions in the vector.
    return TiffLayout(std::vector<uint8_t>(buffer.begin() + 6, buffer.end()));
}

// A maker note of `entries` UNDEFINED values of 1000 bytes each (each one below the
// 1024-byte limit, so all are kept).
void setLargeMakerNote(TIOParamsVals& record, int entries)
{
    std::vector<uint8_t> note;
    appendLE16(note, static_cast<uint16_t>(entries));
    // Count, entries and next-directory field come before the data: 20 entries put the first value
    // at 2 + 240 + 4 = 246, counted from the start of the note.
    const uint32_t dataStart = 2 + entries * 12 + 4;
    for (int i = 0; i < entries; ++i) {
        appendLE16(note, static_cast<uint16_t>(i + 1));
        appendLE16(note, 7);
        appendLE32(note, 1000);
        appendLE32(note, dataStart + i * 1000);
    }
    appendLE32(note, 0);
    note.resize(note.size() + size_t(entries) * 1000, 0x5A);
    record.EXIF_MakerNote.Stream() = note;
    record.EXIF_MakerNote.Update();
}

// Stands in for the TIFF writer's thumbnail directory: `payload` bytes of data and a
// one-entry IFD1 linked in where it is told.
struct FakeThumbnailWriter {
    size_t payload = 100;
    int calls = 0;

    // The function captures this, so the object must outlive it, and payload is read when the hook
    // runs rather than when it is made.
    ExifThumbnailWriter hook()
    {
        return [this](TIEStream& stream, TProgressRec& progress, const TIOParamsVals&,
                   int64_t ifd0NextField, bool bigEndian) {
            ++calls;
            EXPECT_EQ(stream.Position(), stream.Size());
            TIFFEntryList ifd1(stream, progress, 0, bigEndian);
            ifd1.addBlob(513, TIFFFieldType::Undefined, std::vector<uint8_t>(payload, 0xD8));
            uint32_t d = ifd1.writeDirectory(0);
            // The offset of IFD1 is known only now, so it is patched into the next-directory field
            // that IFD0 already has in the stream.
            PatchTIFFLong(stream, progress, ifd0NextField, d, bigEndian);
        };
    }
};

TEST(SaveEXIFToStandardBuffer, IdentifierThenLittleEndianStructure)
{
    TIOParamsVals record;
    record.EXIF_HASEXIF = true;
    record.EXIF_MAKE = "Canon";
    std::vector<uint8_t> buffer = SaveEXIFToStandardBuffer(record);
    // Six identifier bytes and the eight of a TIFF header.
    ASSERT_GE(buffer.size(), 14u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 6),
        (std::vector<uint8_t> {'E', 'x', 'i', 'f', 0, 0}));
    EXPECT_TRUE(CheckEXIFFromStandardBuffer(buffer.data(), buffer.size()));
    TiffLayout t = structureOf(buffer);
    ASSERT_TRUE(t.littleEndianHeader());
    auto ifd0 = t.directory(t.firstDirectory());
    EXPECT_EQ(ifd0.next, 0u);
    EXPECT_EQ(t.text(*ifd0.find(271)), std::string("Canon", 5) + '\0');
    // IFD0 comes last: nothing follows it.
    EXPECT_EQ(t.firstDirectory() + 2 + ifd0.entries.size() * 12 + 4, t.bytes().size());
    for (uint16_t imageTag : {256, 257, 273, 279})
        EXPECT_EQ(ifd0.find(imageTag), nullptr);
}

TEST(SaveEXIFToStandardBuffer, ThumbnailWriterRunsOnlyForAThumbnailAndIsLinkedAsIfd1)
{
    TIOParamsVals record;
    FakeThumbnailWriter fake;
    SaveEXIFToStandardBuffer(record, fake.hook());
    EXPECT_EQ(fake.calls, 0) << "no thumbnail";
    // The pointer is set but the bitmap has no pixels, so testing the pointer alone would not be
    // enough.
    record.EXIF_Thumbnail = std::make_unique<TIEBitmap>();
    SaveEXIFToStandardBuffer(record, fake.hook());
    EXPECT_EQ(fake.calls, 0) << "an emptied thumbnail";

    record.EXIF_Thumbnail = std::make_unique<TIEBitmap>(16, 12, TIEPixelFormat::ie24RGB);
    std::vector<uint8_t> buffer = SaveEXIFToStandardBuffer(record, fake.hook());
    EXPECT_EQ(fake.calls, 1);
    TiffLayout t = structureOf(buffer);
    auto ifd0 = t.directory(t.firstDirectory());
    ASSERT_NE(ifd0.next, 0u);
    auto ifd1 = t.directory(ifd0.next);
    ASSERT_EQ(ifd1.entries.size(), 1u);
    EXPECT_EQ(ifd1.entries[0].tag, 513);
}

TEST(SaveEXIFToStandardBuffer, NeverExceedsOneApp1Segment)
{
    TIOParamsVals record;
    record.EXIF_Thumbnail = std::make_unique<TIEBitmap>(16, 12, TIEPixelFormat::ie24RGB);
    FakeThumbnailWriter fake;

    struct Case {
        const char* name;
        int makerNoteEntries;
        size_t thumbnailBytes;
        bool makerNoteKept;
        bool thumbnailKept;
    };
    // A note of n entries takes 2 + 12n + 4 + 1000n bytes: 20 make 20246, 64 make 64774, and 70
    // make 70846, more than a 16-bit segment length can state. With 0 thumbnail bytes no hook is
    // passed, so that case tests the note alone.
    const Case cases[] = {
        {"both fit", 20, 20000, true, true},
        {"thumbnail too large", 20, 60000, true, false},
        {"maker note too large", 70, 100, false, false},
        {"maker note alone fills the segment", 64, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLargeMakerNote(record, c.makerNoteEntries);
        fake.payload = c.thumbnailBytes;
        std::vector<uint8_t> buffer = SaveEXIFToStandardBuffer(
            record, c.thumbnailBytes > 0 ? fake.hook() : ExifThumbnailWriter());
        EXPECT_LE(buffer.size(), kMaxExifStandardBufferLength);
        TiffLayout t = structureOf(buffer);
        auto ifd0 = t.directory(t.firstDirectory());
        // Without the note this record may have no EXIF directory, so its pointer is checked
        // before it is followed.
        const bool noteKept = ifd0.find(34665) != nullptr
            && t.directory(ifd0.find(34665)->value).find(37500) != nullptr;
        EXPECT_EQ(noteKept, c.makerNoteKept);
        EXPECT_EQ(ifd0.next != 0, c.thumbnailKept);
    }
}

TEST(SaveEXIFToStandardBuffer, FieldsTooLargeForAnySegmentFailInsteadOfBeingCut)
{
    TIOParamsVals record;
    // Too long by itself, so leaving out the note cannot help.
    record.EXIF_IMAGEDESCRIPTION.assign(65600, 'x');
    setLargeMakerNote(record, 3);
    try {
        SaveEXIFToStandardBuffer(record);
        FAIL() << "an oversized block was produced";
    } catch (const PelmoraError& e) {
        EXPECT_EQ(e.code(), ErrorCode::TooLarge);
    }
    // The note of 3 entries takes 3042 bytes, and 64000 + 3042 is still too much. The text fits
    // once the note is dropped, so this call must succeed.
    record.EXIF_IMAGEDESCRIPTION.assign(64000, 'x');
    EXPECT_LE(SaveEXIFToStandardBuffer(record).size(), kMaxExifStandardBufferLength);
}

} // namespace
} // namespace pelmora
