/*
 * Checks the TIFF structure built from an EXIF record: which tags appear, their types, counts and
 * bytes, and where directories and values are placed. Most tests fill a TIOParamsVals and
 * construct a Written, which builds the structure and follows its directory pointers, so that the
 * entries can be compared with literal bytes. The number conversions, the GPS version bytes and
 * the maker-note block are also called directly for inputs at the edge of their range. Maker notes
 * are put together by makeMakerNote() or from random bytes, because their offsets have to be
 * recomputed and their contents cannot be relied on.
 */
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

// The structure the EXIF tag writer produces for a record, with its directories.
struct Written {
    TiffLayout tiff;
    RawDirectory ifd0;
    std::optional<RawDirectory> exif;
    std::optional<RawDirectory> gps;
    std::optional<RawDirectory> interop;

    // Follows the pointers as a reader would: 34665 in IFD0 leads to the EXIF directory, 40965 in
    // there to the interoperability one, and 34853 in IFD0 to GPS. A directory without a pointer
    // stays nullopt, which is how the tests see that it was not written.
    explicit Written(const TIOParamsVals& record, const ExifWriteOptions& options = {})
        : tiff(buildExifTIFFStructure(record, options, {}))
    {
        ifd0 = tiff.directory(tiff.firstDirectory());
        if (const RawEntry* exifPointer = ifd0.find(34665)) {
            exif = tiff.directory(exifPointer->value);
            if (const RawEntry* interopPointer = exif->find(40965))
                interop = tiff.directory(interopPointer->value);
        }
        if (const RawEntry* gpsPointer = ifd0.find(34853))
            gps = tiff.directory(gpsPointer->value);
    }

    // A missing tag is recorded as a failure and a default entry is returned, so the test goes on
    // to its other checks instead of following a null pointer. The default entry is static because
    // a reference to it leaves the function.
    const RawEntry& at(const RawDirectory& dir, uint16_t tag) const
    {
        const RawEntry* e = dir.find(tag);
        EXPECT_NE(e, nullptr) << "tag " << tag;
        static const RawEntry missing;
        return e != nullptr ? *e : missing;
    }
    // Without an EXIF directory the lookup runs on an empty one, so both the directory and the tag
    // are reported.
    const RawEntry& inExif(uint16_t tag) const
    {
        EXPECT_TRUE(exif.has_value());
        static const RawDirectory none;
        return at(exif ? *exif : none, tag);
    }
};

// A set loses order and duplicates, so the order of the entries needs its own test.
std::set<uint16_t> tagsOf(const RawDirectory& dir)
{
    std::set<uint16_t> tags;
    for (const RawEntry& e : dir.entries)
        tags.insert(e.tag);
    return tags;
}

// Taking int allows characters and values such as 0xFF in one braced list, which would be a
// narrowing error for some element types.
std::vector<uint8_t> bytesOf(std::initializer_list<int> values)
{
    return std::vector<uint8_t>(values.begin(), values.end());
}

// Low byte first, so u"A" gives 0x41 0x00. No closing zero is added; a caller that expects one
// appends two bytes.
std::vector<uint8_t> utf16le(std::u16string_view text)
{
    std::vector<uint8_t> out;
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// "EXIF 삭제": what the program sets itself, and what a JPEG file's EXIF block must state about
// the file; nothing the camera said, and no tag of zeros standing for one.
TEST(ExifWriter, EmptiedRecordYieldsTheProgramsFieldsAndTheFilesOwnFacts)
{
    TIOParamsVals record;
    record.SetTIFF_Orientation(6);
    record.EXIF_MAKE = "Canon";
    record.EXIF_FNUMBER = 2.8;
    record.EXIF_GPSVERSIONID = "2.2.0.0";
    // The order matters: the make, aperture and GPS version set above must be gone after this
    // call, while the orientation has to survive it. What is set below counts as the program's
    // own.
    record.ResetInfo();
    record.EXIF_SOFTWARE = "Pelmora v1.1";
    record.EXIF_COPYRIGHT = "(c) me";
    record.EXIF_XPTITLE = u"T";
    record.EXIF_HASEXIF = true;

    Written jpeg(record);
    // 305, 33432 and 40091 come from the three texts and 274 from the orientation. 282, 283, 296
    // and 531 are added for the JPEG file although the record holds no values for them.
    EXPECT_EQ(tagsOf(jpeg.ifd0), (std::set<uint16_t> {274, 282, 283, 296, 305, 531, 33432, 40091}));
    EXPECT_EQ(jpeg.at(jpeg.ifd0, 274).value, 6u) << "the pixels are still to be turned";
    // The record has no resolution, so 300 dpi is written.
    EXPECT_EQ(jpeg.tiff.rational(jpeg.at(jpeg.ifd0, 282)), std::make_pair(300u, 1u));
    EXPECT_EQ(jpeg.at(jpeg.ifd0, 296).value, 2u);
    EXPECT_EQ(jpeg.at(jpeg.ifd0, 531).value, 1u);
    EXPECT_FALSE(jpeg.exif.has_value()) << "no EXIF directory of zeros";
    EXPECT_FALSE(jpeg.gps.has_value());
    EXPECT_EQ(jpeg.ifd0.next, 0u);

    // With the TIFF container the resolution tags 282, 283 and 296 and the YCbCr positioning 531
    // must not come from the record.
    ExifWriteOptions tiff;
    tiff.container = ExifContainer::Tiff;
    EXPECT_EQ(tagsOf(Written(record, tiff).ifd0), (std::set<uint16_t> {274, 305, 33432, 40091}))
        << "a TIFF file states resolution with its image tags";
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

    // Three characters and the zero fill the four value bytes of the entry exactly, so this is the
    // longest text stored without an offset.
    const RawEntry& copyright = w.at(w.ifd0, 33432);
    EXPECT_EQ(copyright.type, 2);
    EXPECT_EQ(copyright.count, 4u) << "ASCII counts its terminating zero";
    EXPECT_EQ(w.tiff.value(copyright), bytesOf({'a', 'b', 'c', 0}));

    const RawEntry& artist = w.at(w.ifd0, 315);
    EXPECT_EQ(artist.count, 21u);
    EXPECT_EQ(w.tiff.text(artist), std::string("twenty characters!!!\0", 21));

    // XP texts are BYTE arrays of UTF-16, closed by a two-byte zero: one character makes 2 + 2 = 4
    // bytes, which still fit the entry and are read from raw.
    const RawEntry& title = w.at(w.ifd0, 40091);
    EXPECT_EQ(title.type, 1);
    EXPECT_EQ(title.count, 4u);
    EXPECT_EQ(std::vector<uint8_t>(title.raw, title.raw + 4), bytesOf({'A', 0, 0, 0}));

    const RawEntry& subject = w.at(w.ifd0, 40095);
    EXPECT_EQ(subject.type, 1);
    // Five characters of two bytes and the closing two make 12, so value is an offset here. It
    // must be even even though the artist text has an odd length of 21.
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
    // The denominator starts at 1000000 and drops by tens until the numerator fits: 5000.5 would
    // need 5000500000, so it becomes 500050000/100000. The two values near 2147.48364 fix the
    // point where the first step down happens. 0/0 reports that no conversion exists, whereas a
    // true zero keeps a denominator.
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
    // A negative value gives 0 in the unsigned conversion.
    EXPECT_EQ(toExifRational(-2.5).numerator, 0u) << "no wrap-around in the unsigned type";
    // Resolutions are cut to whole numbers over 1, not rounded, and values past 32 bits stop at
    // the largest one.
    EXPECT_EQ(toExifResolution(299.7).numerator, 299u);
    EXPECT_EQ(toExifResolution(299.7).denominator, 1u);
    EXPECT_EQ(toExifResolution(1e12).numerator, 4294967295u);
}

// A record that no source tags came with (a CRW file's): its fields in the standard types.
TEST(ExifWriter, RecordFieldsLandInTheirStandardTypes)
{
    TIOParamsVals record;
    record.EXIF_EXPOSUREBIASVALUE = -0.3;
    record.EXIF_EXPOSURETIME = 0.004;
    record.EXIF_FOCALLENGTH = 5000.5;
    record.SetEXIF_XResolution(299.7);
    // Above the 65535 a SHORT can hold; it is expected back as the bytes 0xFF 0xFF, the nearest
    // value the tag can state.
    record.EXIF_ISOSpeedRatings[0] = 102400;
    record.EXIF_ISOSpeedRatings[1] = 200;
    record.EXIF_EXPOSUREMODE = 0; // auto exposure: a value, unlike -1
    record.EXIF_DIGITALZOOMRATIO = 1.5;
    record.EXIF_EXIFVERSION = "0230";
    record.EXIF_FILESOURCE = 3;
    record.EXIF_SCENETYPE = 1;
    record.EXIF_USERCOMMENTCODE = std::string("ASCII\0\0\0", 8);
    record.EXIF_USERCOMMENT = "hello";
    record.EXIF_COLORSPACE = 0; // no colour space is no tag, not an invalid 0
    ExifWriteOptions options;
    // 70000 does not fit a SHORT, so the size tags have to be LONG to keep it.
    options.imageWidth = 70000;
    options.imageHeight = 4000;
    Written w(record, options);

    const RawEntry& bias = w.inExif(37380);
    EXPECT_EQ(bias.type, 10);
    // rational() returns unsigned halves, so the numerator is cast back to see its sign.
    auto [num, den] = w.tiff.rational(bias);
    EXPECT_EQ(static_cast<int32_t>(num), -300000);
    EXPECT_EQ(den, 1000000u);
    EXPECT_EQ(w.tiff.rational(w.inExif(33434)), std::make_pair(4000u, 1000000u));
    EXPECT_EQ(w.tiff.rational(w.inExif(37386)), std::make_pair(500050000u, 100000u));
    EXPECT_EQ(w.tiff.rational(w.at(w.ifd0, 282)), std::make_pair(299u, 1u));
    EXPECT_EQ(w.at(w.ifd0, 296).value, 2u) << "the record keeps dots per inch";

    const RawEntry& iso = w.inExif(34855);
    EXPECT_EQ(iso.type, 3);
    EXPECT_EQ(iso.count, 2u);
    // Two SHORTs take four bytes and sit in the entry itself: 65535 for the capped speed, then 200
    // with its low byte first.
    EXPECT_EQ(std::vector<uint8_t>(iso.raw, iso.raw + 4), bytesOf({0xFF, 0xFF, 200, 0}));
    EXPECT_EQ(w.inExif(40962).type, 4) << "the written image's size, as LONG";
    EXPECT_EQ(w.inExif(40962).value, 70000u);
    EXPECT_EQ(w.inExif(40963).value, 4000u);

    // EXIF's UNDEFINED tags are UNDEFINED, with their fixed counts.
    const std::pair<uint16_t, std::vector<uint8_t>> undefinedTags[] = {
        {36864, bytesOf({'0', '2', '3', '0'})},
        {40960, bytesOf({'0', '1', '0', '0'})}, // the version of the data written
        {37121, bytesOf({1, 2, 3, 0})},         // a JPEG file's YCbCr components
        {41728, bytesOf({3})},
        {41729, bytesOf({1})},
        {37510, bytesOf({'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'e', 'l', 'l', 'o'})},
    };
    for (const auto& [tag, bytes] : undefinedTags) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(w.inExif(tag).type, 7);
        // The comment is its 8-byte code and the text without a closing zero, 8 + 5 = 13 bytes.
        // 40960 appears although the record sets no such version.
        EXPECT_EQ(w.tiff.value(w.inExif(tag)), bytes);
    }
    // 0 was set on purpose and must be written; only -1 leaves this tag out.
    EXPECT_EQ(w.inExif(41986).value, 0u);
    EXPECT_EQ(w.tiff.rational(w.inExif(41988)), std::make_pair(1500000u, 1000000u));
    for (uint16_t tag : {40961, 41987, 41989, 41990, 41991, 41992, 41993, 41994, 41996, 37122})
        EXPECT_EQ(w.exif->find(tag), nullptr) << "no value, no tag: " << tag;

    // Both speeds are now 102400. Equal speeds are written once, so the count drops from 2 to 1.
    record.EXIF_ISOSpeedRatings[1] = 102400;
    // The component codes follow the colour space of the JPEG data: 4, 5, 6 mean R, G, B, where 1,
    // 2, 3 mean Y, Cb, Cr.
    record.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB;
    Written rgb(record, options);
    EXPECT_EQ(rgb.inExif(34855).count, 1u) << "one speed, not \"100, 100\"";
    EXPECT_EQ(rgb.tiff.value(rgb.inExif(37121)), bytesOf({4, 5, 6, 0}));
}

TEST(ExifWriter, DirectoriesAreSortedAlignedAndWrittenAfterTheirValues)
{
    // The fields are spread over IFD0, the EXIF and the GPS directory, with texts of odd and even
    // length, so that alignment has something to correct.
    TIOParamsVals record;
    record.EXIF_IMAGEDESCRIPTION = "a description";
    record.SetEXIF_XResolution(72);
    record.SetEXIF_YResolution(72);
    record.EXIF_SOFTWARE = "Pelmora v1.1";
    record.EXIF_XPCOMMENT = u"comment";
    record.EXIF_MAKE = "Canon";
    record.EXIF_EXPOSURETIME = 0.5;
    record.EXIF_COPYRIGHT = "copyright text";
    record.EXIF_GPSVERSIONID = "2.2.0.0";
    record.EXIF_GPSMAPDATUM = "WGS-84";
    Written w(record);
    ASSERT_TRUE(w.exif.has_value());
    ASSERT_TRUE(w.gps.has_value());
    // IFD0 holds the offsets of the other two, so they have to be in place before it is written.
    EXPECT_LT(w.gps->offset, w.exif->offset);
    EXPECT_LT(w.exif->offset, w.ifd0.offset);
    for (const RawDirectory* dir : {&w.ifd0, &*w.exif, &*w.gps}) {
        EXPECT_EQ(dir->offset % 2, 0u);
        EXPECT_TRUE(std::is_sorted(dir->entries.begin(), dir->entries.end(),
            [](const RawEntry& a, const RawEntry& b) { return a.tag < b.tag; }));
        for (const RawEntry& e : dir->entries) {
            // Up to four bytes are stored in the entry, and value is then the data itself. Only
            // for larger values is it an offset whose position can be checked.
            if (w.tiff.value(e).size() > 4) {
                EXPECT_EQ(e.value % 2, 0u) << e.tag;
                EXPECT_LT(e.value, dir->offset) << "values before their directory: " << e.tag;
            }
        }
    }
}

// Only the GPS tags that hold something: a version without a position is no position at 0°,
// 0°, 0 m.
TEST(ExifWriter, GpsDirectoryHoldsOnlyWhatTheRecordHolds)
{
    TIOParamsVals record;
    record.EXIF_GPSVERSIONID = "2.2.0.0";
    record.EXIF_GPSMAPDATUM = "WGS-84";
    // A reference without an altitude says nothing, so tag 5 must be absent from the first result.
    // It appears below once EXIF_GPSALTITUDE is set.
    record.EXIF_GPSALTITUDEREF = "0";
    Written bare(record);
    ASSERT_TRUE(bare.gps.has_value());
    EXPECT_EQ(tagsOf(*bare.gps), (std::set<uint16_t> {0, 18}));
    const RawEntry& version = bare.at(*bare.gps, 0);
    EXPECT_EQ(version.type, 1);
    EXPECT_EQ(version.count, 4u);
    EXPECT_EQ(std::vector<uint8_t>(version.raw, version.raw + 4), bytesOf({2, 2, 0, 0}));

    record.EXIF_GPSLATITUDEREF = "N";
    record.EXIF_GPSLATITUDEDEGREES = 37;
    record.EXIF_GPSLATITUDEMINUTES = 33;
    record.EXIF_GPSLATITUDESECONDS = 59.5;
    record.EXIF_GPSALTITUDEREF = "1";
    record.EXIF_GPSALTITUDE = 12.25;
    Written w(record);
    const RawDirectory& gps = *w.gps;
    EXPECT_EQ(tagsOf(gps), (std::set<uint16_t> {0, 1, 2, 5, 6, 18}));
    EXPECT_EQ(w.at(gps, 1).count, 2u);
    EXPECT_EQ(std::vector<uint8_t>(w.at(gps, 1).raw, w.at(gps, 1).raw + 2), bytesOf({'N', 0}));
    // Index 2 picks the third rational of the latitude, the seconds: 59.5 becomes
    // 59500000/1000000.
    EXPECT_EQ(w.tiff.rational(w.at(gps, 2), 2), std::make_pair(59500000u, 1000000u));
    EXPECT_EQ(w.at(gps, 5).type, 1);
    EXPECT_EQ(w.at(gps, 5).value, 1u);
    EXPECT_EQ(w.tiff.text(w.at(gps, 18)), std::string("WGS-84\0", 7));

    // Each part between dots gives one byte: "x" is no number and gives 0, and 300 keeps its low
    // byte, 300 - 256 = 44 = 0x2C. The explicit length keeps the zero in the middle.
    EXPECT_EQ(gpsVersionBytes("2.x.300"), std::string("\x02\x00\x2C", 3));
    EXPECT_EQ(gpsVersionBytes(""), "");
    // The number of bytes follows the number of parts and is not held to four here.
    EXPECT_EQ(gpsVersionBytes("2.2.0.0.1").size(), 5u);

    TIOParamsVals none;
    none.EXIF_GPSALTITUDEREF = "0";
    EXPECT_FALSE(Written(none).gps.has_value()) << "reset GPS fields hold no position";
}

// A maker-note stream: entries as given, each value that needs it placed after the entries.
struct MakerNoteEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> value; // empty: use `inlineValue`
    // Goes into the value field unchanged. If type and count need more than four bytes, a reader
    // takes it as an offset, which is how the tests build pointers that lead nowhere.
    uint32_t inlineValue = 0;
};

// Offsets count from the start of the note, and values follow each other without padding. Six
// entries put the data at 2 + 72 + 4 = 78; a first value of 2000 bytes puts the next at 2078, and
// 7 bytes there put the one after at 2085.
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
    // Four of the six entries should survive. Tag 2 is over the size limit with its 2000 bytes,
    // and the offset of tag 13 lies outside the note.
    record.EXIF_MakerNote.Stream() = makeMakerNote({
        {1, 3, 1, {}, 0x00000007}, {2, 7, 2000, std::vector<uint8_t>(2000, 0xAA)}, {6, 2, 7, text},
        {9, 5, 1, rationals}, {12, 4, 1, {}, 0x12345678},
        {13, 1, 100, {}, 0xFFFFFF00}, // claims a value outside the maker note
    });
    record.EXIF_MakerNote.Update();
    record.EXIF_SOFTWARE = "odd"; // the block must still start at an even offset
    Written w(record);
    const RawEntry& note = w.inExif(37500);
    EXPECT_EQ(note.type, 7);
    EXPECT_EQ(note.value % 2, 0u);
    std::vector<uint8_t> block = w.tiff.value(note);
    ASSERT_GE(block.size(), 2u);
    // The kept entries hold offsets from the start of the whole structure, not from the note, so
    // they are read through the complete bytes.
    TiffLayout whole(w.tiff.bytes());
    RawDirectory kept = whole.directory(note.value);
    ASSERT_EQ(kept.entries.size(), 4u);
    EXPECT_EQ(kept.entries[0].tag, 1);
    EXPECT_EQ(kept.entries[0].value, 7u);
    EXPECT_EQ(kept.entries[1].tag, 6);
    // The count stays 7; the padding byte belongs to the layout and not to the value.
    EXPECT_EQ(whole.value(kept.entries[1]), text);
    EXPECT_EQ(kept.entries[2].tag, 9);
    EXPECT_EQ(kept.entries[2].value, kept.entries[1].value + 8) << "the 7-byte text is padded to 8";
    EXPECT_EQ(whole.value(kept.entries[2]), rationals);
    EXPECT_EQ(kept.entries[3].value, 0x12345678u);
    EXPECT_EQ(kept.next, 0u) << "a zero next-directory field follows the entries";
    // Count, four entries and next field take 54 bytes; the padded text and the rational add 8
    // each, 70 in all.
    EXPECT_EQ(block.size(), 2u + 4 * 12 + 4 + 8 + 8);
    EXPECT_EQ(note.count, block.size());
}

TEST(ExifWriter, MakerNoteBlockEdgeCases)
{
    // Eleven bytes are too few for a note, and the result is empty rather than a directory with no
    // entries.
    EXPECT_TRUE(buildMakerNoteBlock(std::vector<uint8_t>(11, 0), 100).empty());
    // A count far beyond the bytes present keeps only the entries that are there.
    std::vector<uint8_t> stream = makeMakerNote({{1, 3, 1, {}, 5}});
    // The count now claims 65535 entries, but the stream has 2 + 12 + 4 = 18 bytes. A second entry
    // would start at 14 and has only four bytes left.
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
    EXPECT_FALSE(Written(record).exif.has_value());

    // A pointer into the camera's file means nothing in ours.
    record.EXIF_MAKE = "Canon";
    // The same note is written for two makes. For the first, tag 0x0083 is dropped as a file
    // pointer even though its value sits in the entry; for the second the tag has no such meaning
    // and both entries stay.
    record.EXIF_MakerNote.Stream()
        = makeMakerNote({{0x0001, 3, 1, {}, 5}, {0x0083, 4, 1, {}, 3326}});
    Written canon(record);
    RawDirectory note = canon.tiff.directory(canon.inExif(37500).value);
    ASSERT_EQ(note.entries.size(), 1u);
    EXPECT_EQ(note.entries[0].tag, 1);
    record.EXIF_MAKE = "NIKON";
    Written nikon(record);
    EXPECT_EQ(nikon.tiff.directory(nikon.inExif(37500).value).entries.size(), 2u);
}

} // namespace
} // namespace pelmora

namespace pelmora {
namespace {

// A maker note is whatever the camera (or a hostile file) put there: any bytes give a block
// whose out-of-line values lie inside the block itself.
TEST(ExifWriter, MakerNoteBlockFromGarbageStaysInsideItself)
{
    // The fixed seed gives the same notes on each run, so a failing round can be repeated.
    std::mt19937 rng(11);
    const uint32_t blockOffset = 1000;
    for (int round = 0; round < 500; ++round) {
        std::vector<uint8_t> note(std::uniform_int_distribution<size_t>(12, 400)(rng));
        for (uint8_t& b : note)
            b = static_cast<uint8_t>(rng());
        // The count is limited to 39 so that many rounds have entries that can be read. 39 entries
        // need 470 bytes, so even this count can exceed the note. In each seventh round the high
        // byte raises it to at least 65280.
        note[0] = static_cast<uint8_t>(note[0] % 40);
        note[1] = round % 7 == 0 ? 0xFF : 0;
        std::vector<uint8_t> block = buildMakerNoteBlock(note, blockOffset);
        // The count and the next-directory field are there even when no entry is kept: 2 + 4
        // bytes.
        ASSERT_GE(block.size(), 6u);
        // The block's offsets assume it starts at blockOffset, so it is placed behind that many
        // zeros before it is read.
        std::vector<uint8_t> placed(blockOffset, 0);
        placed.insert(placed.end(), block.begin(), block.end());
        TiffLayout t(placed);
        RawDirectory dir = t.directory(blockOffset);
        for (const RawEntry& e : dir.entries) {
            // Multiplied in 64 bits, so that a huge count cannot wrap and slip under the limit in
            // the check itself.
            uint64_t size = uint64_t {e.count} * static_cast<uint64_t>(TIFFTypeSize(e.type));
            EXPECT_LT(size, 1024u);
            if (size > 4) {
                // Values may not overlap the directory: with two entries the first possible offset
                // is 1000 + 2 + 24 + 4 = 1030. The next check sets the other bound, the end of the
                // block.
                EXPECT_GE(e.value, blockOffset + 2 + dir.entries.size() * 12 + 4);
                EXPECT_LE(e.value + size, placed.size());
            }
        }
    }
}

} // namespace
} // namespace pelmora
