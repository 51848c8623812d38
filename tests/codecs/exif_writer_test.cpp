#include "codecs/exif_writer.h"

#include "codecs/exif_maker_note_block.h"
#include "codecs/exif_rational.h"
#include "codecs/exif_standard_buffer_writer.h"
#include "metadata/ie_tags_handler.h"
#include "metadata/io_params_vals.h"
#include "tests/codecs/tiff_layout_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <set>

namespace pelmora {
namespace {

using test::RawDirectory;
using test::RawEntry;
using test::TiffLayout;

// The structure the EXIF tag writer produces for a record, with its three directories.
struct Written {
    TiffLayout tiff;
    RawDirectory ifd0;
    RawDirectory exif;
    std::optional<RawDirectory> gps;

    explicit Written(const TIOParamsVals& record)
        : tiff(buildExifTIFFStructure(record, {}, {}))
    {
        EXPECT_TRUE(tiff.littleEndianHeader());
        ifd0 = tiff.directory(tiff.firstDirectory());
        const RawEntry* exifPointer = ifd0.find(34665);
        EXPECT_NE(exifPointer, nullptr);
        if (exifPointer != nullptr)
            exif = tiff.directory(exifPointer->value);
        if (const RawEntry* gpsPointer = ifd0.find(34853))
            gps = tiff.directory(gpsPointer->value);
    }

    const RawEntry& at(const RawDirectory& dir, uint16_t tag) const
    {
        const RawEntry* e = dir.find(tag);
        EXPECT_NE(e, nullptr) << "tag " << tag;
        static const RawEntry missing;
        return e != nullptr ? *e : missing;
    }
};

std::set<uint16_t> tagsOf(const RawDirectory& dir)
{
    std::set<uint16_t> tags;
    for (const RawEntry& e : dir.entries)
        tags.insert(e.tag);
    return tags;
}

std::vector<uint8_t> bytesOf(std::initializer_list<int> values)
{
    return std::vector<uint8_t>(values.begin(), values.end());
}

std::vector<uint8_t> utf16le(std::u16string_view text)
{
    std::vector<uint8_t> out;
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

TEST(ExifWriter, EmptiedRecordYieldsExactlyTheMinimalSet)
{
    TIOParamsVals record;
    record.SetTIFF_Orientation(6);
    record.EXIF_MAKE = "Canon";
    record.EXIF_FNUMBER = 2.8;
    record.EXIF_GPSVERSIONID = "2.2.0.0";
    record.ResetInfo();
    record.EXIF_SOFTWARE = "Pelmora v1.1";
    record.EXIF_COPYRIGHT = "(c) me";
    record.EXIF_XPTITLE = u"T";
    record.EXIF_HASEXIF = true;

    Written w(record);
    EXPECT_EQ(tagsOf(w.ifd0),
        (std::set<uint16_t> {274, 296, 305, 318, 319, 529, 531, 532, 33432, 34665, 40091}));
    EXPECT_EQ(w.at(w.ifd0, 274).value, 6u) << "orientation survives the reset";
    EXPECT_EQ(w.at(w.ifd0, 296).value, 2u);
    for (uint16_t tag : {318, 319, 529, 532}) {
        const RawEntry& e = w.at(w.ifd0, tag);
        EXPECT_EQ(e.type, 5);
        for (uint32_t i = 0; i < e.count; ++i)
            EXPECT_EQ(w.tiff.rational(e, i), std::make_pair(0u, 1000000u)) << tag;
    }
    EXPECT_EQ(tagsOf(w.exif),
        (std::set<uint16_t> {33434, 33437, 34850, 34855, 36864, 37122, 37377, 37378, 37379, 37380,
            37381, 37382, 37383, 37384, 37385, 37386, 40961, 40962, 40963, 41486, 41487, 41488,
            41493, 41495, 41728, 41729}));
    for (const RawEntry& e : w.exif.entries) {
        SCOPED_TRACE(e.tag);
        if (e.type == 5 || e.type == 10)
            EXPECT_EQ(w.tiff.rational(e), std::make_pair(0u, 1000000u));
        else
            EXPECT_EQ(e.value, 0u);
    }
    EXPECT_EQ(w.at(w.exif, 34855).count, 2u);
    EXPECT_EQ(w.at(w.exif, 36864).count, 0u) << "ExifVersion is written even when empty";
    EXPECT_FALSE(w.gps.has_value());
    EXPECT_EQ(w.ifd0.next, 0u);
}

TEST(ExifWriter, TextEntriesFollowTheirLengthRules)
{
    TIOParamsVals record;
    record.EXIF_COPYRIGHT = "abc";
    record.EXIF_ARTIST = "twenty characters!!!";
    record.EXIF_XPTITLE = u"A";
    record.EXIF_XPSUBJECT = u"사진제목입"; // five Korean characters
    record.EXIF_SOFTWARE = "Pelmora";      // puts the next value at an odd position
    Written w(record);

    const RawEntry& copyright = w.at(w.ifd0, 33432);
    EXPECT_EQ(copyright.type, 2);
    EXPECT_EQ(copyright.count, 3u);
    EXPECT_EQ(w.tiff.value(copyright), bytesOf({'a', 'b', 'c'}));
    EXPECT_EQ(copyright.raw[3], 0);

    const RawEntry& artist = w.at(w.ifd0, 315);
    EXPECT_EQ(artist.count, 21u);
    EXPECT_EQ(w.tiff.text(artist), std::string("twenty characters!!!\0", 21));

    const RawEntry& title = w.at(w.ifd0, 40091);
    EXPECT_EQ(title.type, 1);
    EXPECT_EQ(title.count, 4u);
    EXPECT_EQ(std::vector<uint8_t>(title.raw, title.raw + 4), bytesOf({'A', 0, 0, 0}));

    const RawEntry& subject = w.at(w.ifd0, 40095);
    EXPECT_EQ(subject.type, 1);
    EXPECT_EQ(subject.count, 12u);
    EXPECT_EQ(subject.value % 2, 0u);
    std::vector<uint8_t> expected = utf16le(u"사진제목입");
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(w.tiff.value(subject), expected);

    for (uint16_t tag : {40092, 40093, 40094})
        EXPECT_EQ(w.ifd0.find(tag), nullptr) << "empty XP field " << tag;
}

TEST(ExifRational, ConversionTable)
{
    struct Case {
        double value;
        int32_t numerator;
        int32_t denominator;
    };
    const Case cases[] = {
        {-0.3, -300000, 1000000},
        {0.004, 4000, 1000000},
        {5000.5, 500050000, 100000},
        {2147.48364, 2147483640, 1000000},
        {2147.483641, 214748364, 100000},
        {300000000.5, 300000000, 1}, // a tie rounds to even
        {300000001.5, 300000002, 1},
        {-300000001.5, -300000002, 1},
        {3.0e9, 0, 0}, // no denominator is small enough
        {std::numeric_limits<double>::infinity(), 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {0.0, 0, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ExifSignedRational r = toExifSRational(c.value);
        EXPECT_EQ(r.numerator, c.numerator);
        EXPECT_EQ(r.denominator, c.denominator);
    }
    EXPECT_EQ(toExifRational(-2.5).numerator, 0u) << "no wrap-around in the unsigned type";
    EXPECT_EQ(toExifResolution(299.7).numerator, 299u);
    EXPECT_EQ(toExifResolution(299.7).denominator, 1u);
    EXPECT_EQ(toExifResolution(1e12).numerator, 4294967295u);
}

TEST(ExifWriter, NumbersLandWithTheirTypes)
{
    TIOParamsVals record;
    record.EXIF_EXPOSUREBIASVALUE = -0.3;
    record.EXIF_EXPOSURETIME = 0.004;
    record.EXIF_FOCALLENGTH = 5000.5;
    record.SetEXIF_XResolution(299.7);
    record.EXIF_ISOSpeedRatings[0] = 102400;
    record.EXIF_ISOSpeedRatings[1] = 200;
    record.EXIF_EXIFIMAGEWIDTH = 70000;
    record.EXIF_EXIFIMAGEHEIGHT = 4000;
    record.EXIF_EXPOSUREMODE = 0; // a source without the tag leaves 0, which is written
    record.EXIF_DIGITALZOOMRATIO = 1.5;
    Written w(record);

    const RawEntry& bias = w.at(w.exif, 37380);
    EXPECT_EQ(bias.type, 10);
    auto [num, den] = w.tiff.rational(bias);
    EXPECT_EQ(static_cast<int32_t>(num), -300000);
    EXPECT_EQ(den, 1000000u);
    EXPECT_EQ(w.tiff.rational(w.at(w.exif, 33434)), std::make_pair(4000u, 1000000u));
    EXPECT_EQ(w.tiff.rational(w.at(w.exif, 37386)), std::make_pair(500050000u, 100000u));
    EXPECT_EQ(w.tiff.rational(w.at(w.ifd0, 282)), std::make_pair(299u, 1u));
    EXPECT_EQ(w.ifd0.find(283), nullptr) << "YResolution 0.0 is left out";

    const RawEntry& iso = w.at(w.exif, 34855);
    EXPECT_EQ(iso.type, 3);
    EXPECT_EQ(std::vector<uint8_t>(iso.raw, iso.raw + 4), bytesOf({0xFF, 0xFF, 200, 0}));
    EXPECT_EQ(w.at(w.exif, 40962).type, 4) << "a width beyond 16 bits needs a LONG";
    EXPECT_EQ(w.at(w.exif, 40962).value, 70000u);
    EXPECT_EQ(w.at(w.exif, 40963).type, 3);
    EXPECT_EQ(w.at(w.exif, 40963).value, 4000u);

    EXPECT_EQ(w.at(w.exif, 41986).value, 0u);
    EXPECT_EQ(w.tiff.rational(w.at(w.exif, 41988)), std::make_pair(1500000u, 1000000u));
    for (uint16_t tag : {41987, 41989, 41990, 41991, 41992, 41993, 41994, 41996})
        EXPECT_EQ(w.exif.find(tag), nullptr) << "-1 means absent: " << tag;
}

TEST(ExifWriter, ValuesLandInTableOrderAndDirectoriesAfterThem)
{
    TIOParamsVals record;
    record.EXIF_IMAGEDESCRIPTION = "a description";
    record.SetEXIF_XResolution(72);
    record.SetEXIF_YResolution(72);
    record.EXIF_SOFTWARE = "Pelmora v1.1";
    record.EXIF_XPCOMMENT = u"comment";
    record.EXIF_MAKE = "Canon";
    record.EXIF_MODEL = "Canon EOS 5D";
    record.EXIF_DATETIME = "2024:05:01 10:11:12";
    record.EXIF_COPYRIGHT = "copyright text";
    record.EXIF_GPSVERSIONID = "2.2.0.0";
    Written w(record);
    std::vector<uint32_t> offsets;
    for (uint16_t tag : {270, 282, 283, 305, 40092, 271, 272, 306, 318, 319, 529, 532, 33432})
        offsets.push_back(w.at(w.ifd0, tag).value);
    EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
    EXPECT_GT(w.at(w.exif, 33434).value, offsets.back());
    ASSERT_TRUE(w.gps.has_value());
    EXPECT_LT(w.exif.offset, w.gps->offset);
    EXPECT_LT(w.gps->offset, w.ifd0.offset);
    for (const RawDirectory* dir : {&w.ifd0, &w.exif, &*w.gps}) {
        EXPECT_EQ(dir->offset % 2, 0u);
        EXPECT_TRUE(std::is_sorted(dir->entries.begin(), dir->entries.end(),
            [](const RawEntry& a, const RawEntry& b) { return a.tag < b.tag; }));
        for (const RawEntry& e : dir->entries) {
            if (w.tiff.value(e).size() > 4) {
                EXPECT_EQ(e.value % 2, 0u) << e.tag;
            }
        }
    }
}

TEST(ExifWriter, GpsDirectory)
{
    TIOParamsVals record;
    record.EXIF_GPSVERSIONID = "2.2.0.0";
    record.EXIF_GPSLATITUDEREF = "N";
    record.EXIF_GPSLATITUDEDEGREES = 37;
    record.EXIF_GPSLATITUDEMINUTES = 33;
    record.EXIF_GPSLATITUDESECONDS = 59.5;
    record.EXIF_GPSALTITUDEREF = "1";
    record.EXIF_GPSALTITUDE = 12.25;
    record.EXIF_GPSMAPDATUM = "WGS-84";
    Written w(record);
    ASSERT_TRUE(w.gps.has_value());
    const RawDirectory& gps = *w.gps;

    const RawEntry& version = w.at(gps, 0);
    EXPECT_EQ(version.type, 2);
    EXPECT_EQ(version.count, 4u);
    EXPECT_EQ(std::vector<uint8_t>(version.raw, version.raw + 4), bytesOf({2, 2, 0, 0}));
    EXPECT_EQ(w.at(gps, 1).count, 1u);
    EXPECT_EQ(w.at(gps, 1).raw[0], 'N');
    EXPECT_EQ(w.at(gps, 2).count, 3u);
    EXPECT_EQ(w.tiff.rational(w.at(gps, 2), 2), std::make_pair(59500000u, 1000000u));
    EXPECT_EQ(w.at(gps, 5).type, 1);
    EXPECT_EQ(w.at(gps, 5).value, 1u);
    EXPECT_EQ(w.tiff.text(w.at(gps, 18)), std::string("WGS-84\0", 7));
    EXPECT_EQ(w.at(gps, 9).count, 0u) << "short ASCII entries are always there";
    EXPECT_EQ(gps.find(8), nullptr) << "empty ASCII entries are not";
    EXPECT_EQ(gps.find(29), nullptr);
    EXPECT_EQ(gps.entries.size(), 26u);

    EXPECT_EQ(gpsVersionBytes("2.x.300"), std::string("\x02\x00\x2C", 3));
    EXPECT_EQ(gpsVersionBytes(""), "");
    EXPECT_EQ(gpsVersionBytes("2.2.0.0.1").size(), 5u);
}

TEST(ExifWriter, PositionWithoutGpsVersionIsKept)
{
    TIOParamsVals record;
    record.EXIF_GPSLATITUDEREF = std::string("N\0", 2);
    record.EXIF_GPSLATITUDEDEGREES = 53;
    Written w(record);
    ASSERT_TRUE(w.gps.has_value());
    EXPECT_EQ(w.gps->find(0), nullptr) << "no version is invented";
    EXPECT_EQ(w.at(*w.gps, 1).count, 2u);
    EXPECT_EQ(w.tiff.rational(w.at(*w.gps, 2)), std::make_pair(53000000u, 1000000u));

    TIOParamsVals none;
    none.EXIF_GPSALTITUDEREF = "0";
    EXPECT_FALSE(Written(none).gps.has_value()) << "reset GPS fields hold no position";
}

TEST(ExifWriter, UserCommentJoinsCodeAndText)
{
    TIOParamsVals record;
    record.EXIF_USERCOMMENTCODE = std::string("ASCII\0\0\0", 8);
    record.EXIF_USERCOMMENT = "hello";
    Written w(record);
    const RawEntry& comment = w.at(w.exif, 37510);
    EXPECT_EQ(comment.type, 2);
    EXPECT_EQ(comment.count, 14u);
    EXPECT_EQ(w.tiff.text(comment), std::string("ASCII\0\0\0hello\0", 14));
}

// A maker-note stream: entries as given, each value that needs it placed after the entries.
struct MakerNoteEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> value; // empty: use `inlineValue`
    uint32_t inlineValue = 0;
};

std::vector<uint8_t> makeMakerNote(const std::vector<MakerNoteEntry>& entries)
{
    std::vector<uint8_t> out;
    appendLE16(out, static_cast<uint16_t>(entries.size()));
    std::vector<uint8_t> data;
    const size_t dataStart = 2 + entries.size() * 12 + 4;
    for (const MakerNoteEntry& e : entries) {
        appendLE16(out, e.tag);
        appendLE16(out, e.type);
        appendLE32(out, e.count);
        appendLE32(
            out, e.value.empty() ? e.inlineValue : static_cast<uint32_t>(dataStart + data.size()));
        data.insert(data.end(), e.value.begin(), e.value.end());
    }
    appendLE32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(ExifWriter, MakerNoteKeepsSmallEntriesWithRebasedValues)
{
    TIOParamsVals record;
    const std::vector<uint8_t> text {'E', 'O', 'S', ' ', '5', 'D', 0}; // odd length
    const std::vector<uint8_t> rationals {1, 0, 0, 0, 2, 0, 0, 0};
    record.EXIF_MakerNote.Stream() = makeMakerNote({
        {1, 3, 1, {}, 0x00000007}, {2, 7, 2000, std::vector<uint8_t>(2000, 0xAA)}, {6, 2, 7, text},
        {9, 5, 1, rationals}, {12, 4, 1, {}, 0x12345678},
        {13, 1, 100, {}, 0xFFFFFF00}, // claims a value outside the maker note
    });
    record.EXIF_MakerNote.Update();
    record.EXIF_SOFTWARE = "odd"; // the block must still start at an even offset
    Written w(record);
    const RawEntry& note = w.at(w.exif, 37500);
    EXPECT_EQ(note.type, 7);
    EXPECT_EQ(note.value % 2, 0u);
    std::vector<uint8_t> block = w.tiff.value(note);
    ASSERT_GE(block.size(), 2u);
    TiffLayout whole(w.tiff.bytes());
    RawDirectory kept = whole.directory(note.value);
    ASSERT_EQ(kept.entries.size(), 4u);
    EXPECT_EQ(kept.entries[0].tag, 1);
    EXPECT_EQ(kept.entries[0].value, 7u);
    EXPECT_EQ(kept.entries[1].tag, 6);
    EXPECT_EQ(whole.value(kept.entries[1]), text);
    EXPECT_EQ(kept.entries[2].tag, 9);
    EXPECT_EQ(kept.entries[2].value, kept.entries[1].value + 8) << "the 7-byte text is padded to 8";
    EXPECT_EQ(whole.value(kept.entries[2]), rationals);
    EXPECT_EQ(kept.entries[3].value, 0x12345678u);
    EXPECT_EQ(kept.next, 0u) << "a zero next-directory field follows the entries";
    EXPECT_EQ(block.size(), 2u + 4 * 12 + 4 + 8 + 8);
    EXPECT_EQ(note.count, block.size());
}

TEST(ExifWriter, MakerNoteBlockEdgeCases)
{
    EXPECT_TRUE(buildMakerNoteBlock(std::vector<uint8_t>(11, 0), 100).empty());
    // A count far beyond the bytes present keeps only the entries that are there.
    std::vector<uint8_t> stream = makeMakerNote({{1, 3, 1, {}, 5}});
    stream[0] = 0xFF;
    stream[1] = 0xFF;
    std::vector<uint8_t> block = buildMakerNoteBlock(stream, 100);
    EXPECT_EQ(loadLE16(block.data()), 1u);
    // A huge count times the type size must not wrap into a small value.
    stream = makeMakerNote({{1, 5, 0x20000001, {}, 0}});
    block = buildMakerNoteBlock(stream, 100);
    EXPECT_EQ(loadLE16(block.data()), 0u);

    TIOParamsVals record;
    record.EXIF_MakerNote.Stream() = std::vector<uint8_t>(11, 0);
    EXPECT_EQ(Written(record).exif.find(37500), nullptr);

    // A pointer into the camera's file means nothing in ours.
    record.EXIF_MAKE = "Canon";
    record.EXIF_MakerNote.Stream()
        = makeMakerNote({{0x0001, 3, 1, {}, 5}, {0x0083, 4, 1, {}, 3326}});
    Written canon(record);
    RawDirectory note = canon.tiff.directory(canon.at(canon.exif, 37500).value);
    ASSERT_EQ(note.entries.size(), 1u);
    EXPECT_EQ(note.entries[0].tag, 1);
    record.EXIF_MAKE = "NIKON";
    Written nikon(record);
    EXPECT_EQ(nikon.tiff.directory(nikon.at(nikon.exif, 37500).value).entries.size(), 2u);
}

} // namespace
} // namespace pelmora

namespace pelmora {
namespace {

// A maker note is whatever the camera (or a hostile file) put there: any bytes give a block
// whose out-of-line values lie inside the block itself.
TEST(ExifWriter, MakerNoteBlockFromGarbageStaysInsideItself)
{
    std::mt19937 rng(11);
    const uint32_t blockOffset = 1000;
    for (int round = 0; round < 500; ++round) {
        std::vector<uint8_t> note(std::uniform_int_distribution<size_t>(12, 400)(rng));
        for (uint8_t& b : note)
            b = static_cast<uint8_t>(rng());
        note[0] = static_cast<uint8_t>(note[0] % 40);
        note[1] = round % 7 == 0 ? 0xFF : 0;
        std::vector<uint8_t> block = buildMakerNoteBlock(note, blockOffset);
        ASSERT_GE(block.size(), 6u);
        std::vector<uint8_t> placed(blockOffset, 0);
        placed.insert(placed.end(), block.begin(), block.end());
        TiffLayout t(placed);
        RawDirectory dir = t.directory(blockOffset);
        for (const RawEntry& e : dir.entries) {
            uint64_t size = uint64_t {e.count} * static_cast<uint64_t>(TIFFTypeSize(e.type));
            EXPECT_LT(size, 1024u);
            if (size > 4) {
                EXPECT_GE(e.value, blockOffset + 2 + dir.entries.size() * 12 + 4);
                EXPECT_LE(e.value + size, placed.size());
            }
        }
    }
}

} // namespace
} // namespace pelmora
