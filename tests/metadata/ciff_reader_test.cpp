// The CRW metadata reader over CIFF heaps built in code.
#include "core/ie_stream.h"
#include "metadata/ciff_reader.h"
#include "metadata/io_params_vals.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

using namespace pelmora;
using pelmora::test::CiffBuilder;
using pelmora::test::makeJpeg;

namespace {

// Drives the CRW reader over CIFF heaps built in memory and checks the fields, maker note and
// thumbnail left in the record. Each test puts records into a builder, builds the bytes, in some
// cases damages them, and hands them to one helper. The helper expects false from the reader even
// when fields were filled, so what was read shows in the record alone. The cases cover nested
// heaps in both byte orders, limits on records and recursion, and a file without the signature.
void readCiff(const std::vector<uint8_t>& bytes, TIOParamsVals& p)
{
    TIEMemoryStream stream(bytes.data(), bytes.size());
    EXPECT_FALSE(IECRWGetCIFFAsExif(stream, p));
}

TEST(CiffReader, FillsTheFieldsFromNestedHeaps)
{
    for (bool bigEndian : {false, true}) {
        CiffBuilder b(bigEndian);
        CiffBuilder::Heap& props = b.root().addSubHeap(0x300A);
        CiffBuilder::Heap& info = props.addSubHeap(0x2807);
        // One record carries make and model, each ended by a zero: 6 + 14 = 20 bytes. Without the
        // explicit length the string would stop at the first zero.
        info.addText(0x080A, std::string("Canon\0Canon EOS 10D\0", 20));
        info.addText(0x080B, std::string("Firmware 1.0\0", 13));
        info.addText(0x0805, std::string("Caption\0\0\0", 10));
        props.addData(0x102D, std::vector<uint8_t>(92, 0x11));
        props.addData(0x102A, std::vector<uint8_t>(8, 0x22));
        std::vector<uint8_t> size(8);
        const uint32_t w = 3072, h = 2048;
        for (int i = 0; i < 4; ++i) {
            // Width fills bytes 0 to 3 and height 4 to 7, in the heap's order: 3072 is 0x0C00, so
            // 0x0C lands at index 1 little-endian and at index 2 big-endian.
            size[bigEndian ? 3 - i : i] = uint8_t(w >> (8 * i));
            size[bigEndian ? 7 - i : 4 + i] = uint8_t(h >> (8 * i));
        }
        props.addData(0x1810, size);
        TIOParamsVals p;
        readCiff(b.build(), p);
        EXPECT_EQ(p.EXIF_MAKE, "Canon");
        EXPECT_EQ(p.EXIF_MODEL, "Canon EOS 10D");
        EXPECT_EQ(p.EXIF_SOFTWARE, "Firmware 1.0");
        EXPECT_EQ(p.EXIF_IMAGEDESCRIPTION, "Caption");
        EXPECT_EQ(p.EXIF_EXIFIMAGEWIDTH, 3072);
        EXPECT_EQ(p.EXIF_EXIFIMAGEHEIGHT, 2048);
        EXPECT_FALSE(p.EXIF_HASEXIF);
        // Maker note: tag 1 (46 SHORTs) then tag 4 (4 SHORTs), data behind the two entries.
        const auto& note = p.EXIF_MakerNote.Stream();
        // 2 + 24 + 92 + 8 = 126 bytes. The indices below expect the low byte first for both heap
        // orders, so the note is little-endian even from a big-endian file.
        ASSERT_EQ(note.size(), 2 + 2 * 12 + 92 + 8u);
        EXPECT_EQ(note[0], 2);
        EXPECT_EQ(note[2], 1);
        EXPECT_EQ(note[4], 3);
        EXPECT_EQ(note[6], 46);
        EXPECT_EQ(note[10], 26);
        EXPECT_EQ(note[14], 4);
        EXPECT_EQ(note[18], 4);
        EXPECT_EQ(note[22], 26 + 92);
        EXPECT_EQ(p.EXIF_MakerNote.GetRawData(1), std::vector<uint8_t>(92, 0x11));
    }
}

TEST(CiffReader, MakeWithoutZeroByteRunsIntoTheModel)
{
    CiffBuilder b;
    // The make stops at the end of its 5-byte record; the model is taken from the bytes that
    // follow, which belong to the next record.
    b.root().addText(0x080A, "Maker");
    b.root().addText(0x0805, std::string("Model\0", 6)); // lies right behind the make record
    TIOParamsVals p;
    readCiff(b.build(), p);
    EXPECT_EQ(p.EXIF_MAKE, "Maker");
    EXPECT_EQ(p.EXIF_MODEL, "Model");
}

TEST(CiffReader, RecordDataInTheRecordItself)
{
    CiffBuilder b;
    b.root().addInRecord(0x1810, 640, 480);
    TIOParamsVals p;
    readCiff(b.build(), p);
    EXPECT_EQ(p.EXIF_EXIFIMAGEWIDTH, 640);
    EXPECT_EQ(p.EXIF_EXIFIMAGEHEIGHT, 480);
}

TEST(CiffReader, OnlyTheFirst256RecordsAreExamined)
{
    CiffBuilder b;
    // These fillers occupy indices 0 to 255, so the first make record sits at index 256, just past
    // the limit.
    for (int i = 0; i < 256; ++i)
        b.root().addData(0x0001, {0});
    for (int i = 256; i < 300; ++i)
        b.root().addText(0x080A, std::string("Late\0Model\0", 11));
    TIOParamsVals p;
    readCiff(b.build(), p);
    EXPECT_EQ(p.EXIF_MAKE, "");
}

TEST(CiffReader, TheSmallestJpegInBothSidesBecomesTheThumbnail)
{
    struct Case {
        int w1, h1, w2, h2;
        int expectWidth;
    };
    // 200x100 is lower but wider than 160x120, so it does not replace it; in the last case the
    // later image is smaller in both sides and does.
    for (const Case& c : {Case {160, 120, 2048, 1360, 160}, Case {160, 120, 200, 100, 160},
             Case {320, 240, 160, 120, 160}}) {
        CiffBuilder b;
        b.root().addData(0x2008, makeJpeg(c.w1, c.h1, 0, 128, 0));
        b.root().addData(0x2007, makeJpeg(c.w2, c.h2, 0, 0, 128));
        TIOParamsVals p;
        readCiff(b.build(), p);
        ASSERT_TRUE(p.EXIF_Thumbnail);
        EXPECT_EQ(p.EXIF_Thumbnail->Width(), c.expectWidth)
            << c.w1 << "x" << c.h1 << " vs " << c.w2 << "x" << c.h2;
    }
}

TEST(CiffReader, FilesWithoutSignatureChangeNothing)
{
    CiffBuilder b;
    b.root().addText(0x080A, std::string("Canon\0X\0", 8));
    std::vector<uint8_t> bytes = b.build();
    bytes[6] = 'X';
    TIOParamsVals p;
    readCiff(bytes, p);
    EXPECT_EQ(p.EXIF_MAKE, "");
    EXPECT_FALSE(p.EXIF_Thumbnail);
}

TEST(CiffReader, SubHeapsOutsideTheirParentOrPointingBackAreSkipped)
{
    CiffBuilder b;
    CiffBuilder::Heap& sub = b.root().addSubHeap(0x300A);
    sub.addText(0x080B, std::string("Inner\0", 6));
    b.root().addRaw(0x300B, 0x7FFFFFFF, 0); // past the end of the file
    b.root().addRaw(0x3004, 0, 0);          // empty
    std::vector<uint8_t> bytes = b.build();
    // A heap whose records all name the whole root heap again: must not recurse forever.
    CiffBuilder loop;
    for (int i = 0; i < 8; ++i)
        loop.root().addRaw(0x300A, 0, 0);
    std::vector<uint8_t> loopBytes = loop.build();
    // The root heap is everything behind the 26-byte file header. Its length is known only after
    // building, hence the patching of finished bytes.
    const uint32_t rootLength = static_cast<uint32_t>(loopBytes.size() - 26);
    for (int i = 0; i < 8; ++i) {
        // Counted from the end: a 4-byte directory offset, preceded by eight 10-byte records, so
        // the first starts at size - 84 and the last at size - 14. The length field follows the
        // 2-byte tag.
        const size_t record = loopBytes.size() - 4 - 10 * (8 - i);
        for (int k = 0; k < 4; ++k)
            loopBytes[record + 2 + k] = uint8_t(rootLength >> (8 * k));
    }
    TIOParamsVals p;
    readCiff(bytes, p);
    EXPECT_EQ(p.EXIF_SOFTWARE, "Inner");
    TIOParamsVals q;
    readCiff(loopBytes, q);
    EXPECT_EQ(q.EXIF_MAKE, "");
}

} // namespace
