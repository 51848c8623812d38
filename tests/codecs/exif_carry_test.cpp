// What a converted file keeps of its source's EXIF structure: every tag as it was unless the
// program changed its field, in the standard types, with the maker note still readable.
#include "codecs/exif_field_rules.h"
#include "codecs/exif_maker_note_block.h"
#include "codecs/exif_standard_buffer_writer.h"
#include "codecs/exif_standard_types.h"
#include "codecs/exif_value_byte_order.h"
#include "codecs/exif_writer.h"
#include "core/ie_stream.h"
#include "metadata/exif_metadata_read.h"
#include "metadata/exif_standard_buffer.h"
#include "metadata/io_params_vals.h"
#include "tests/codecs/tiff_layout_reader.h"
#include "tests/support/camera_exif.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace pelmora {
namespace {

using test::CameraExif;
using test::RawDirectory;
using test::RawEntry;
using test::TiffLayout;

// A record as the JPEG reader leaves it for the camera's block.
TIOParamsVals& loadCamera(const CameraExif& camera, TIOParamsVals& record)
{
    // The payload is what a JPEG APP1 segment holds: a six-byte header, then the TIFF structure.
    // The loaded record keeps the camera's tags in EXIF_SourceTags, which the tests below compare
    // with what is written.
    const std::vector<uint8_t> block = test::exifApp1Payload(camera.tiff());
    EXPECT_TRUE(LoadEXIFFromStandardBuffer(block.data(), block.size(), record));
    return record;
}

// The written structure's directories by kind.
struct Structure {
    TiffLayout tiff;
    std::map<ExifDirKind, RawDirectory> dirs;

    // Follows the pointer tags from IFD0: 34665 leads to the EXIF directory, 40965 inside that to
    // the interoperability one, and 34853 to GPS. A directory without a pointer gets no entry in
    // dirs.
    explicit Structure(std::vector<uint8_t> bytes)
        : tiff(std::move(bytes))
    {
        dirs[ExifDirKind::Ifd0] = tiff.directory(tiff.firstDirectory());
        // The reference stays valid while more directories are added, since a std::map does not
        // move its elements.
        const RawDirectory& ifd0 = dirs[ExifDirKind::Ifd0];
        if (const RawEntry* e = ifd0.find(34665)) {
            dirs[ExifDirKind::Exif] = tiff.directory(e->value);
            if (const RawEntry* i = dirs[ExifDirKind::Exif].find(40965))
                dirs[ExifDirKind::Interop] = tiff.directory(i->value);
        }
        if (const RawEntry* g = ifd0.find(34853))
            dirs[ExifDirKind::Gps] = tiff.directory(g->value);
    }

    // Gives null when the directory or the tag is absent. The pointer goes into this Structure, so
    // it is dead once the Structure is assigned anew or destroyed.
    const RawEntry* find(ExifDirKind kind, uint16_t tag) const
    {
        auto dir = dirs.find(kind);
        return dir == dirs.end() ? nullptr : dir->second.find(tag);
    }
};

Structure jpegBlock(const TIOParamsVals& record, int width = 16, int height = 8)
{
    const std::vector<uint8_t> block = SaveEXIFToStandardBuffer(record, {}, width, height);
    // Skips the six header bytes, because offsets in the structure count from the TIFF header, not
    // from the start of the block.
    return Structure(std::vector<uint8_t>(block.begin() + 6, block.end()));
}

Structure structureFor(const TIOParamsVals& record, const ExifWriteOptions& options)
{
    // The builder returns the bare TIFF structure, so nothing is cut off here, unlike in
    // jpegBlock.
    return Structure(buildExifTIFFStructure(record, options, {}));
}

// The parameter is the camera file's byte order: true for big-endian.
class ExifCarry : public ::testing::TestWithParam<bool> { };

TEST_P(ExifCarry, UnchangedTagsAreWrittenAsTheyLieInTheCameraFile)
{
    const CameraExif camera {GetParam(), "canon"};
    TIOParamsVals record;
    loadCamera(camera, record);
    const Structure out = jpegBlock(record, 3000, 2000);
    EXPECT_EQ(out.tiff.bigEndian(), GetParam()) << "a JPEG block keeps the camera's byte order";
    int compared = 0;
    // Goes by the tags the record kept from the source, not by a fixed list, so a tag added to the
    // camera fixture is covered without a change here.
    for (int k = 0; k < kExifDirKinds; ++k) {
        const auto kind = static_cast<ExifDirKind>(k);
        for (const ExifSourceEntry& source : record.EXIF_SourceTags.dir(kind)) {
            SCOPED_TRACE(testing::Message() << "directory " << k << " tag " << source.tag);
            if (kind == ExifDirKind::Exif && (source.tag == 40962 || source.tag == 40963))
                continue; // the size of the image written, below
            const RawEntry* written = out.find(kind, source.tag);
            ASSERT_NE(written, nullptr);
            EXPECT_EQ(written->type, source.type);
            EXPECT_EQ(written->count, source.count);
            // Raw bytes can be compared only because the block has the camera's byte order, as
            // checked above.
            EXPECT_EQ(out.tiff.value(*written), source.value);
            ++compared;
        }
    }
    // Guards the loop itself: with few or no source tags loaded, it would pass without comparing
    // anything.
    EXPECT_GE(compared, 35);
    const RawEntry* width = out.find(ExifDirKind::Exif, 40962);
    ASSERT_NE(width, nullptr);
    // Type 4 is LONG. The value is the width given to jpegBlock, 3000, not the one in the camera's
    // tags.
    EXPECT_EQ(width->type, 4);
    EXPECT_EQ(width->value, 3000u);
    // A SHORT fills the first two bytes of the four-byte value field. Read as one big-endian
    // number it sits in the upper half, so 1 reads as 0x00010000 and has to be shifted down by 16.
    EXPECT_EQ(out.find(ExifDirKind::Ifd0, 531)->value >> (GetParam() ? 16 : 0), 1u)
        << "YCbCrPositioning of the JPEG written, not of the camera's";
}

TEST_P(ExifCarry, ChangedFieldsAreWrittenInTheirStandardForm)
{
    TIOParamsVals record;
    loadCamera(CameraExif {GetParam(), "canon"}, record);
    record.EXIF_SOFTWARE = "Pelmora v1.1 - RAW image file convert";
    record.SetTIFF_Orientation(1);
    record.EXIF_XPTITLE = u"제목";
    record.EXIF_COLORSPACE = 1; // the pixels were turned into sRGB
    Structure out = jpegBlock(record);
    // The closing zero is part of an ASCII value and of its count, so the expected text carries it
    // too.
    EXPECT_EQ(out.tiff.text(*out.find(ExifDirKind::Ifd0, 305)),
        std::string("Pelmora v1.1 - RAW image file convert") + '\0');
    const RawEntry* orientation = out.find(ExifDirKind::Ifd0, 274);
    ASSERT_NE(orientation, nullptr);
    // The low byte of a SHORT comes second in big-endian order and first in little-endian.
    EXPECT_EQ(out.tiff.bigEndian() ? orientation->raw[1] : orientation->raw[0], 1);
    // 40091 is XPTitle, which the record's new title must bring into IFD0.
    EXPECT_NE(out.find(ExifDirKind::Ifd0, 40091), nullptr);
    const RawEntry* colorSpace = out.find(ExifDirKind::Exif, 40961);
    ASSERT_NE(colorSpace, nullptr);
    const std::vector<uint8_t> one
        = GetParam() ? std::vector<uint8_t> {0, 1} : std::vector<uint8_t> {1, 0};
    EXPECT_EQ(out.tiff.value(*colorSpace), one);
    // The interoperability index has to follow the colour space: R98 is the one for sRGB, so
    // keeping the camera's would contradict the pixels.
    EXPECT_EQ(out.tiff.text(*out.find(ExifDirKind::Interop, 1)), std::string("R98") + '\0')
        << "sRGB pixels are no longer Adobe RGB";

    // No field that holds nothing valid replaces the camera's colour space with an invented 0.
    record.EXIF_COLORSPACE = 0;
    // This assignment replaces the directories that orientation and colorSpace point into, so
    // neither may be used from here on.
    out = jpegBlock(record);
    // 0xFFFF, the camera's own value, reads the same in both byte orders, so no choice by
    // GetParam() is needed.
    EXPECT_EQ(
        out.tiff.value(*out.find(ExifDirKind::Exif, 40961)), (std::vector<uint8_t> {0xFF, 0xFF}));
}

TEST_P(ExifCarry, TiffFilesAreLittleEndianWithoutTheJpegOnlyTags)
{
    TIOParamsVals record;
    loadCamera(CameraExif {GetParam(), "canon"}, record);
    ExifWriteOptions options;
    options.container = ExifContainer::Tiff;
    options.imageWidth = 16;
    options.imageHeight = 8;
    const Structure out = structureFor(record, options);
    // Holds for the big-endian camera as well, so each carried number must have been turned on the
    // way; the exposure time below shows it.
    EXPECT_TRUE(out.tiff.littleEndianHeader());
    // A RATIONAL is two LONGs: 1, then 0x0C80, which is 3200.
    EXPECT_EQ(out.tiff.value(*out.find(ExifDirKind::Exif, 33434)),
        (std::vector<uint8_t> {1, 0, 0, 0, 0x80, 0x0C, 0, 0}))
        << "1/3200 as it was, in the file's byte order";
    // The value is eight bytes naming the character code, then the text. Being plain characters,
    // it has to come out the same from either byte order.
    EXPECT_EQ(out.tiff.value(*out.find(ExifDirKind::Exif, 37510)),
        (std::vector<uint8_t> {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'e', 'l', 'l', 'o'}));
    EXPECT_NE(out.find(ExifDirKind::Ifd0, 18246), nullptr);
    EXPECT_NE(out.find(ExifDirKind::Gps, 29), nullptr);
    // These are ComponentsConfiguration, the two pixel dimensions and the interoperability
    // pointer.
    for (uint16_t tag : {37121, 40962, 40963, 40965})
        EXPECT_EQ(out.find(ExifDirKind::Exif, tag), nullptr) << tag;
    EXPECT_NE(out.find(ExifDirKind::Ifd0, 282), nullptr) << "resolution comes with the camera's";
}

INSTANTIATE_TEST_SUITE_P(LittleAndBigEndian, ExifCarry, ::testing::Values(false, true));

// The bytes of every value of the note's directory, found through its offsets.
std::map<uint16_t, std::vector<uint8_t>> noteValues(
    const std::vector<uint8_t>& file, uint32_t noteOffset, bool bigEndian)
{
    // Both readers go through at(), so an offset outside the file throws and fails the test
    // instead of reading stray memory.
    auto u16 = [&](size_t at) {
        return bigEndian ? uint16_t((file.at(at) << 8) | file.at(at + 1))
                         : uint16_t(file.at(at) | (file.at(at + 1) << 8));
    };
    auto u32 = [&](size_t at) {
        return bigEndian ? (uint32_t(u16(at)) << 16) | u16(at + 2)
                         : u16(at) | (uint32_t(u16(at + 2)) << 16);
    };
    std::map<uint16_t, std::vector<uint8_t>> values;
    const uint16_t count = u16(noteOffset);
    for (uint16_t i = 0; i < count; ++i) {
        // The directory is a two-byte count followed by entries of 12 bytes: tag, type, count,
        // value. For a note at 1000, entry 2 starts at 1000 + 2 + 24 = 1026.
        const size_t e = noteOffset + 2 + 12 * size_t(i);
        const size_t size = size_t(u32(e + 4)) * size_t(TIFFTypeSize(u16(e + 2)));
        // Up to four bytes lie in the entry itself; a larger value is found through an offset.
        // That offset counts from the start of file, so file has to begin with the TIFF header and
        // not with the note.
        const size_t at = size <= 4 ? e + 8 : u32(e + 8);
        values[u16(e)]
            = std::vector<uint8_t>(file.begin() + long(at), file.begin() + long(at + size));
    }
    return values;
}

TEST(ExifCarryMakerNote, NotesThatCountFromTheTiffHeaderStayAtTheirOffsetOrAreRebased)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const CameraExif camera {bigEndian, "canon"};
        TIOParamsVals record;
        loadCamera(camera, record);
        const std::vector<uint8_t> source = camera.tiff();
        // Holds the values, not their offsets, so it can be compared with a note that was moved
        // and had its offsets rewritten.
        const auto want = noteValues(source, camera.makerNoteOffset(), bigEndian);
        // Makes sure the walk found the fixture's whole directory; two empty maps would compare
        // equal below.
        ASSERT_EQ(want.size(), 5u);

        Structure kept = jpegBlock(record);
        const RawEntry* note = kept.find(ExifDirKind::Exif, 37500);
        ASSERT_NE(note, nullptr);
        // The note is longer than four bytes, so its entry's value is its offset. At the camera's
        // old offset its inner offsets are still right and its bytes can stay unchanged.
        EXPECT_EQ(note->value, camera.makerNoteOffset());
        EXPECT_EQ(kept.tiff.value(*note), camera.makerNoteBytes());

        ExifWriteOptions options;
        // Lets the writer place the note elsewhere, so the offsets inside it must be shifted by
        // the same distance.
        options.makerNoteAtSourceOffset = false;
        Structure moved = structureFor(record, options);
        note = moved.find(ExifDirKind::Exif, 37500);
        ASSERT_NE(note, nullptr);
        EXPECT_NE(note->value, camera.makerNoteOffset());
        // Equal values read through the new offsets prove the rebasing: an offset left as it was
        // would lead to other bytes.
        EXPECT_EQ(noteValues(moved.tiff.bytes(), note->value, bigEndian), want);
        const std::vector<uint8_t> bytes = moved.tiff.value(*note);
        // The note ends in eight bytes formed like a TIFF header, so they parse as one in their
        // own byte order, and the number at byte 4 is the offset where the note lies.
        const TiffLayout footer(std::vector<uint8_t>(bytes.end() - 8, bytes.end()));
        EXPECT_EQ(footer.u32(4), note->value) << "the footer names the note's new place";
    }
}

// DNGPrivateData holding the camera's maker note: the note, its byte order, its offset.
std::vector<uint8_t> dngPrivateData(const CameraExif& camera)
{
    const std::vector<uint8_t> note = camera.makerNoteBytes();
    const uint32_t offset = camera.makerNoteOffset();
    std::vector<uint8_t> data {'A', 'd', 'o', 'b', 'e', 0, 'M', 'a', 'k', 'N'};
    // Counts what follows the length: two bytes of byte order, four of offset, then the note. A
    // note of 100 bytes gives 106.
    const uint32_t length = uint32_t(note.size()) + 6;
    // Written high byte first whatever the note's order; the cast keeps the low eight bits of each
    // shifted value.
    for (uint32_t v : {length >> 24, length >> 16, length >> 8, length})
        data.push_back(uint8_t(v));
    // Adds the letter twice, which gives "MM" or "II", the order the note itself is in.
    data.insert(data.end(), 2, camera.bigEndian ? 'M' : 'I');
    // The offset is big-endian as well, even when the note is little-endian.
    for (uint32_t v : {offset >> 24, offset >> 16, offset >> 8, offset})
        data.push_back(uint8_t(v));
    data.insert(data.end(), note.begin(), note.end());
    return data;
}

// A DNG file keeps the camera's note in its private data, with the byte order and the offset
// it had in the camera's file; the note goes back into the EXIF block in its own byte order,
// whatever the DNG file's, since readers decode a note in the order of its structure.
TEST(ExifCarryMakerNote, NotesKeptByADngFileComeBackInTheirOwnByteOrder)
{
    for (bool noteBigEndian : {false, true}) {
        SCOPED_TRACE(noteBigEndian ? "big-endian note" : "little-endian note");
        const CameraExif camera {noteBigEndian, "canon"};
        const std::vector<uint8_t> note = camera.makerNoteBytes();
        const uint32_t offset = camera.makerNoteOffset();
        // The DNG file gets the opposite byte order from the note, so a block that simply took
        // over the file's order would fail the check below.
        test::TiffBuilder dng(!noteBigEndian);
        const int ifd0 = dng.addDirectory();
        dng.addAscii(ifd0, 271, "Canon");
        // 50706 is DNGVersion, and 50740 below is DNGPrivateData, the tag that holds the note.
        dng.addByte(ifd0, 50706, 1, {1, 4, 0, 0});
        dng.addByte(ifd0, 50740, 1, dngPrivateData(camera));
        const std::vector<uint8_t> bytes = dng.build();
        TIEMemoryStream stream(bytes.data(), bytes.size());
        TIOParamsVals record;
        ASSERT_TRUE(TIFFReadStreamMetadata(stream, record, TIFFMetadataReadOptions {}));

        Structure out = jpegBlock(record);
        EXPECT_EQ(out.tiff.bigEndian(), noteBigEndian);
        const RawEntry* written = out.find(ExifDirKind::Exif, 37500);
        ASSERT_NE(written, nullptr);
        // The note was not rebased, so it must lie at the offset it had in the camera's file, not
        // at its place in the DNG file.
        EXPECT_EQ(written->value, offset) << "offsets that count from the TIFF header stay true";
        EXPECT_EQ(out.tiff.value(*written), note);
    }
}

// A DNG file holds ImageNumber in its first directory; EXIF readers look for it in the EXIF
// directory, and exiftool calls it non-standard anywhere else. Its number stays true whatever
// the byte orders of the DNG file and of the note that sets the written structure's.
TEST(ExifCarry, ADngFilesImageNumberMovesToTheExifDirectory)
{
    struct Case {
        bool fileBigEndian;
        const char* note; // "": none, "II" or "MM"
    };
    // The mixed pairs matter most: in {false, "MM"} the file's numbers are little-endian but the
    // written block takes the note's big-endian order, so a number copied without being turned
    // would come out wrong.
    const Case cases[] = {{true, ""}, {false, ""}, {false, "MM"}, {true, "II"}, {true, "MM"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fileBigEndian ? "MM" : "II") + " file, note " + c.note);
        test::TiffBuilder dng(c.fileBigEndian);
        const int ifd0 = dng.addDirectory();
        dng.addAscii(ifd0, 271, "Canon");
        dng.addLong(ifd0, 37393, {4711});
        dng.addShort(ifd0, 274, {6});
        dng.addByte(ifd0, 50706, 1, {1, 4, 0, 0});
        // Without a note the tag is left out altogether, and the camera fixture's byte order comes
        // from the note's first letter.
        if (*c.note != '\0')
            dng.addByte(ifd0, 50740, 1, dngPrivateData(CameraExif {*c.note == 'M', "canon"}));
        const std::vector<uint8_t> bytes = dng.build();
        TIEMemoryStream stream(bytes.data(), bytes.size());
        TIOParamsVals record;
        ASSERT_TRUE(TIFFReadStreamMetadata(stream, record, TIFFMetadataReadOptions {}));
        ExifWriteOptions tiff;
        tiff.container = ExifContainer::Tiff;
        // The move to the EXIF directory must happen in both containers, and the tag must not stay
        // in IFD0 beside it, or the number would be there twice.
        for (const Structure& out : {jpegBlock(record), structureFor(record, tiff)}) {
            EXPECT_EQ(out.find(ExifDirKind::Ifd0, 37393), nullptr);
            const RawEntry* number = out.find(ExifDirKind::Exif, 37393);
            ASSERT_NE(number, nullptr);
            EXPECT_EQ(number->type, 4);
            // One LONG fills the whole value field, so it can be read directly in either byte
            // order.
            EXPECT_EQ(number->value, 4711u);
        }
        const Structure block = jpegBlock(record);
        const RawEntry* orientation = block.find(ExifDirKind::Ifd0, 274);
        ASSERT_NE(orientation, nullptr);
        // The order is asked of the written block, since it may come from the note and not from
        // the file. Orientation is checked beside ImageNumber as a SHORT, which turns differently
        // from a LONG.
        const std::vector<uint8_t> six
            = block.tiff.bigEndian() ? std::vector<uint8_t> {0, 6} : std::vector<uint8_t> {6, 0};
        EXPECT_EQ(block.tiff.value(*orientation), six);
    }
}

TEST(ExifCarryMakerNote, SelfContainedNotesAreCopiedByteForByte)
{
    const CameraExif camera {false, "nikon"};
    TIOParamsVals record;
    loadCamera(camera, record);
    ExifWriteOptions options;
    // The note is free to move here, yet its bytes must not change: its offsets count from a
    // header inside the note and stay right anywhere.
    options.makerNoteAtSourceOffset = false;
    Structure out = structureFor(record, options);
    const RawEntry* note = out.find(ExifDirKind::Exif, 37500);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(out.tiff.value(*note), camera.makerNoteBytes());
    EXPECT_EQ(ClassifyMakerNote(camera.makerNoteBytes()).offsets, MakerNoteOffsets::SelfRelative);
}

TEST(ExifCarryMakerNote, KindsByHeader)
{
    struct Case {
        std::vector<uint8_t> head;
        MakerNoteOffsets offsets;
        // Where the note's directory begins, counted from the note's first byte.
        size_t start;
    };
    // Takes a string_view, not a char pointer, because the heads hold zero bytes at which a plain
    // C string would end.
    const auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    using namespace std::string_view_literals;
    // The start is the length of the header before the directory: "OLYMPUS" and its zero make 8
    // bytes, the "II" mark and two more bring it to 12. For a head that is not recognised, or has
    // no directory, 0 is expected.
    const Case cases[] = {
        {bytes("OLYMPUS\0II\x03\0\0\0\0\0"sv), MakerNoteOffsets::SelfRelative, 12},
        {bytes("OLYMP\0\x01\0\0\0\0\0\0\0"sv), MakerNoteOffsets::FromTiffHeader, 8},
        {bytes("Panasonic\0\0\0\0\0"sv), MakerNoteOffsets::FromTiffHeader, 12},
        {bytes("AOC\0MM\0\0\0\0\0\0"sv), MakerNoteOffsets::FromTiffHeader, 6},
        {bytes("FUJIFILM\x0c\0\0\0\0\0"sv), MakerNoteOffsets::SelfRelative, 12},
        {bytes("Apple iOS\0\0\x01MM\0\0"sv), MakerNoteOffsets::SelfRelative, 14},
        {bytes("KDK INFODX49\0\0"sv), MakerNoteOffsets::None, 0},
        // No header: a directory at the first byte counts from the TIFF header (Canon, Casio,
        // Minolta ...); anything else is not known here.
        {{1, 0, 1, 0, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0}, MakerNoteOffsets::FromTiffHeader, 0},
        {{0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4}, MakerNoteOffsets::Unknown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.head.begin(), c.head.begin() + 4));
        const MakerNoteLayout layout = ClassifyMakerNote(c.head);
        EXPECT_EQ(layout.offsets, c.offsets);
        EXPECT_EQ(layout.directoryStart, c.start);
    }
}

TEST(ExifStandardTypes, CarriedValuesTakeTheirStandardForm)
{
    using D = ExifDirKind;
    struct Case {
        const char* what;
        D dir;
        uint16_t tag;
        ExifOutValue in;
        ExifOutValue out;
        // False for a value that is to be left out of the file, whose out is then not looked at.
        bool kept = true;
    };
    const auto b
        = [](std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); };
    // Numbers lie little-endian here. A LONG becomes a SHORT only if it fits: LightSource 1 does,
    // but 0x11170 is 70000, above 65535, and stays a LONG. Counts follow the new bytes: "N" padded
    // to four becomes 2, and the text "12" without its zero goes from 2 to 3.
    const Case cases[] = {
        {"ExifVersion as ASCII", D::Exif, 0x9000, {2, 5, b({'0', '2', '2', '0', 0})},
            {7, 4, b({'0', '2', '2', '0'})}},
        {"FileSource of four bytes", D::Exif, 0xa300, {7, 4, b({3, 0, 0, 0})}, {7, 1, b({3})}},
        {"LightSource as LONG", D::Exif, 0x9208, {4, 1, b({1, 0, 0, 0})}, {3, 1, b({1, 0})}},
        {"a SHORT tag too large for SHORT", D::Exif, 0x8827, {4, 1, b({0x70, 0x11, 1, 0})},
            {4, 1, b({0x70, 0x11, 1, 0})}},
        {"a reference padded with zeros", D::Gps, 1, {2, 4, b({'N', 0, 0, 0})},
            {2, 2, b({'N', 0})}},
        {"text without its zero", D::Exif, 0x9290, {2, 2, b({'1', '2'})}, {2, 3, b({'1', '2', 0})}},
        {"nothing but zeros", D::Gps, 19, {2, 2, b({0, 0})}, {}, false},
        {"a date of nothing but zeros", D::Gps, 0x1d, {2, 11, std::vector<uint8_t>(11)}, {}, false},
        {"a single zero", D::Ifd0, 270, {2, 1, b({0})}, {}, false},
        {"processing method as ASCII", D::Gps, 0x1b, {2, 4, b({'G', 'P', 'S', 0})},
            {7, 11, b({'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'G', 'P', 'S'})}},
        {"XP text stays BYTE", D::Ifd0, 0x9c9b, {1, 4, b({'A', 0, 0, 0})},
            {1, 4, b({'A', 0, 0, 0})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call changes its argument in place, so it works on a copy of the case.
        ExifOutValue v = c.in;
        ASSERT_EQ(NormalizeExifValue(c.dir, c.tag, v, false), c.kept);
        if (!c.kept)
            continue;
        EXPECT_EQ(v.type, c.out.type);
        EXPECT_EQ(v.count, c.out.count);
        EXPECT_EQ(v.bytes, c.out.bytes);
    }
}

TEST(ExifValueByteOrder, NumbersTurnAndSoDoThoseInsideUndefinedValues)
{
    struct Case {
        const char* what;
        uint16_t tag;
        // Tag numbers repeat between directories: 0x1b is the processing method in GPS only, and
        // outside it the same bytes stay as they are.
        bool gps;
        uint16_t type;
        std::vector<uint8_t> big;
        std::vector<uint8_t> little;
    };
    // Each number turns by its own width: a RATIONAL turns as two separate LONGs, not as eight
    // bytes. For type 7 the tag decides what turns. In the OECF table the two counts and the 1/2
    // at the end turn, while the name between them stays.
    const Case cases[] = {
        {"SHORTs", 0x8827, false, 3, {0, 100, 1, 0}, {100, 0, 0, 1}},
        {"RATIONAL", 0x829a, false, 5, {0, 0, 0, 1, 0, 0, 0x0C, 0x80},
            {1, 0, 0, 0, 0x80, 0x0C, 0, 0}},
        {"ASCII", 0x010f, false, 2, {'a', 'b', 0}, {'a', 'b', 0}},
        {"UNICODE user comment", 0x9286, false, 7,
            {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0xAC, 0x00},
            {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0x00, 0xAC}},
        {"ASCII user comment", 0x9286, false, 7, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i'},
            {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i'}},
        {"CFA pattern size", 0xa302, false, 7, {0, 2, 0, 2, 0, 1, 1, 2}, {2, 0, 2, 0, 0, 1, 1, 2}},
        {"GPS processing method in UNICODE", 0x1b, true, 7,
            {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0, 'G'},
            {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 'G', 0}},
        {"the same tag number outside GPS", 0x1b, false, 7, {1, 2}, {1, 2}},
        {"OECF table", 0x8828, false, 7, {0, 1, 0, 1, 'a', 0, 0, 0, 0, 1, 0, 0, 0, 2},
            {1, 0, 1, 0, 'a', 0, 1, 0, 0, 0, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExifValueTurned(c.tag, c.gps, c.type, c.big, true), c.little);
        // The way back needs its own check. The table's counts must be read in the order the input
        // has: the bytes 1, 0 are 1 in little-endian but 256 if taken as big-endian, which would
        // misplace everything after them.
        EXPECT_EQ(ExifValueTurned(c.tag, c.gps, c.type, c.little, false), c.big);
    }
}

} // namespace
} // namespace pelmora
