// The source's tags the reader keeps for the writers: every descriptive tag as it lies in the
// file, and the same record fields when read again from them.
#include "core/ie_stream.h"
#include "metadata/exif_metadata_read.h"
#include "metadata/exif_source_tags.h"
#include "metadata/exif_standard_buffer.h"
#include "metadata/io_params_vals.h"
#include "tests/support/camera_exif.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

using namespace pelmora;
using pelmora::test::CameraExif;
using pelmora::test::TiffBuilder;

namespace {

std::set<uint16_t> tagsOf(const TIEExifSourceTags& tags, ExifDirKind kind)
{
    std::set<uint16_t> out;
    for (const ExifSourceEntry& e : tags.dir(kind))
        out.insert(e.tag);
    return out;
}

TIOParamsVals& readBlock(const std::vector<uint8_t>& tiff, TIOParamsVals& into)
{
    std::vector<uint8_t> block {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), tiff.begin(), tiff.end());
    EXPECT_TRUE(LoadEXIFFromStandardBuffer(block.data(), block.size(), into));
    return into;
}

// Every record field a read fills, as text.
std::map<std::string, std::string> exifFields(const TIOParamsVals& p)
{
    std::map<std::string, std::string> out;
    for (const std::string& key : TIOParamsVals::AllKeys())
        if (key.rfind("EXIF_", 0) == 0 && key != "EXIF_HASEXIF" && key != "EXIF_IMAGEDESCRIPTION")
            out[key] = p.GetProperty(key);
    out["TIFF_IMAGEDESCRIPTION"] = p.TIFF_IMAGEDESCRIPTION;
    for (int i = 0; i < 2; ++i)
        out["ISO" + std::to_string(i)] = std::to_string(p.EXIF_ISOSpeedRatings[i]);
    for (int i = 0; i < 6; ++i)
        out["Primaries" + std::to_string(i)] = std::to_string(p.EXIF_PrimaryChromaticities[i]);
    return out;
}

// The fields the reader makes of the kept tags are the fields it made of the file (the
// description in the TIFF field, where a first directory's read puts it).
void expectSameFieldsFromTheTags(const TIOParamsVals& read)
{
    TIOParamsVals again;
    ReadExifFieldsFromSourceTags(read.EXIF_SourceTags, again);
    std::map<std::string, std::string> want = exifFields(read);
    want["TIFF_IMAGEDESCRIPTION"] = read.EXIF_IMAGEDESCRIPTION;
    EXPECT_EQ(exifFields(again), want);
}

class SourceTags : public ::testing::TestWithParam<bool> { };

TEST_P(SourceTags, KeepEveryDescriptiveTagAsItLiesInTheFile)
{
    const CameraExif camera {GetParam(), "canon"};
    TIOParamsVals p;
    readBlock(camera.tiff(), p);
    const TIEExifSourceTags& tags = p.EXIF_SourceTags;
    EXPECT_EQ(tags.bigEndian, GetParam());
    EXPECT_EQ(tagsOf(tags, ExifDirKind::Ifd0),
        (std::set<uint16_t> {271, 272, 274, 282, 283, 296, 305, 306, 18246, 33432}))
        << "no pointer, and no YCbCrPositioning of the camera's pixels";
    EXPECT_EQ(tagsOf(tags, ExifDirKind::Exif).count(37500), 1u);
    EXPECT_EQ(tagsOf(tags, ExifDirKind::Exif).count(42036), 1u) << "LensModel, beyond the fields";
    EXPECT_EQ(tagsOf(tags, ExifDirKind::Exif).count(40965), 0u);
    EXPECT_EQ(tagsOf(tags, ExifDirKind::Interop), (std::set<uint16_t> {1, 2}));
    EXPECT_EQ(tagsOf(tags, ExifDirKind::Gps), (std::set<uint16_t> {0, 18, 29}));

    const ExifSourceEntry* exposure = tags.find(ExifDirKind::Exif, 33434);
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->type, 5);
    const std::vector<uint8_t> oneIn3200 = GetParam()
        ? std::vector<uint8_t> {0, 0, 0, 1, 0, 0, 0x0C, 0x80}
        : std::vector<uint8_t> {1, 0, 0, 0, 0x80, 0x0C, 0, 0};
    EXPECT_EQ(exposure->value, oneIn3200) << "the numbers as the file holds them";
    const ExifSourceEntry* note = tags.find(ExifDirKind::Exif, 37500);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->value, camera.makerNoteBytes());
    EXPECT_EQ(tags.makerNoteOffset, camera.makerNoteOffset());

    expectSameFieldsFromTheTags(p);
    p.ResetInfo();
    EXPECT_TRUE(p.EXIF_SourceTags.empty());
}

INSTANTIATE_TEST_SUITE_P(LittleAndBigEndian, SourceTags, ::testing::Values(false, true));

// A TIFF file's first directory describes the picture and holds the image: only the
// description is kept; XMP and IPTC go to their own fields; a value past the end of the file
// is no value.
TEST(SourceTags, TiffFirstDirectoryKeepsTheDescriptionOnly)
{
    TiffBuilder b;
    const int ifd0 = b.addDirectory();
    b.addLong(ifd0, 256, {640});
    b.addLong(ifd0, 273, {8});
    b.addAscii(ifd0, 270, "a caption");
    b.addAscii(ifd0, 271, "Maker");
    b.addByte(ifd0, 700, 1, {'<', 'x', '/', '>'});
    b.addByte(ifd0, 33723, 7, {0x1C, 2, 120, 0, 2, 'h', 'i', 0});
    b.addByte(ifd0, 50706, 1, {1, 4, 0, 0});     // DNGVersion
    b.addRawEntry(ifd0, 315, 2, 40, 0x00FFFFF0); // Artist past the end
    TIOParamsVals p;
    const std::vector<uint8_t> bytes = b.build();
    TIEMemoryStream stream(bytes.data(), bytes.size());
    ASSERT_TRUE(TIFFReadStreamMetadata(stream, p, TIFFMetadataReadOptions {}));
    EXPECT_EQ(tagsOf(p.EXIF_SourceTags, ExifDirKind::Ifd0), (std::set<uint16_t> {270, 271}));
    EXPECT_EQ(p.XMP_INFO, "<x/>");
    ASSERT_EQ(p.IPTC_Info.Count(), 1);
    EXPECT_EQ(p.IPTC_Info[0].dataset, 120);
}

// A DNG file's private data holds the camera's maker note only when its header, byte order
// and length hold together; anything else is no note.
TEST(SourceTags, DngPrivateDataGivesTheMakerNoteWhenItsHeaderHoldsTogether)
{
    const std::vector<uint8_t> note {1, 0, 1, 0, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        char order;
        uint32_t lengthExtra;
        bool kept;
    } const kCases[] = {
        {"little-endian note", 'I', 0, true},
        {"big-endian note", 'M', 0, true},
        {"no byte order", 'X', 0, false},
        {"length past the data", 'I', 1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data {'A', 'd', 'o', 'b', 'e', 0, 'M', 'a', 'k', 'N', 0, 0, 0};
        data.push_back(uint8_t(note.size() + 6 + c.lengthExtra));
        data.insert(data.end(), {uint8_t(c.order), uint8_t(c.order), 0, 0, 0x12, 0x34});
        data.insert(data.end(), note.begin(), note.end());
        TiffBuilder b(true);
        const int ifd0 = b.addDirectory();
        b.addAscii(ifd0, 271, "Maker");
        b.addByte(ifd0, 50740, 1, data);
        TIOParamsVals p;
        const std::vector<uint8_t> bytes = b.build();
        TIEMemoryStream stream(bytes.data(), bytes.size());
        ASSERT_TRUE(TIFFReadStreamMetadata(stream, p, TIFFMetadataReadOptions {}));
        const TIEExifSourceTags& tags = p.EXIF_SourceTags;
        const ExifSourceEntry* kept = tags.find(ExifDirKind::Exif, 37500);
        ASSERT_EQ(kept != nullptr, c.kept);
        if (!c.kept)
            continue;
        EXPECT_EQ(kept->type, 7);
        EXPECT_EQ(kept->value, note);
        EXPECT_EQ(tags.makerNoteOffset, 0x1234u);
        EXPECT_EQ(tags.makerNoteBigEndian, c.order == 'M');
        EXPECT_TRUE(tags.bigEndian);
    }
}

// The same holds for the camera files of the corpus.
TEST(SourceTags, CameraFilesReadTheSameFromTheirKeptTags)
{
    const auto shared = test::sharedDir();
    if (!shared)
        GTEST_SKIP() << "no camera corpus";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(*shared / "corpus/exif/files")) {
        if (entry.path().extension() != ".jpg")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> jpeg(
            (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first APP1 segment, as the JPEG reader examines it.
        for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
            const size_t length = (size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
            if (jpeg[at + 1] == 0xE1) {
                TIOParamsVals p;
                if (LoadEXIFFromStandardBuffer(jpeg.data() + at + 4, length - 2, p)) {
                    SCOPED_TRACE(entry.path().filename().string());
                    expectSameFieldsFromTheTags(p);
                    ++files;
                }
                break;
            }
            at += 2 + length;
        }
    }
    EXPECT_GE(files, 30);
}

} // namespace
