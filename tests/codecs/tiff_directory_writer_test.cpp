/*
 * Checks how TIFF structures are written: entries and their values, sorted directories, pages
 * inserted into an existing chain, and the stop on a short write. A structure starts with eight
 * bytes kept free for the header; larger values go to the stream as they are added, writeDirectory
 * then writes the entries and answers their offset, and the finishing call puts that offset into
 * the header. Some tests read the bytes back with TiffLayout, while those on the LibTiffJudge
 * fixture hand them to libtiff and fail on any message it gives.
 */
#include "codecs/tiff_directory_writer.h"

#include "core/safe_stream_write.h"
#include "tests/codecs/tiff_layout_reader.h"
#include "tests/support/limited_stream.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <fstream>
#include <random>

namespace pelmora {
namespace {

using test::TiffLayout;

// Progress points at this object's own flag, so a copied Writer would raise the flag of the one it
// was copied from. Keep it where it was made for as long as its lists are in use.
struct Writer {
    TIEMemoryStream stream;
    bool aborting = false;
    TProgressRec progress;
    int64_t base = 0;

    // Entries and header must agree on the order, so makePages hands the same value to the
    // finishing call as well.
    bool bigEndian = false;

    explicit Writer(bool bigEndianStructure = false)
        : bigEndian(bigEndianStructure)
    {
        // The flag is hooked up before the header bytes go out, so a failure of the very first
        // write can reach it.
        progress.Aborting = &aborting;
        base = StartNewTIFFStructure(stream, progress);
    }
    TIFFEntryList list() { return TIFFEntryList(stream, progress, base, bigEndian); }
    // Writes `list` as the only directory and answers the finished bytes.
    TiffLayout finish(TIFFEntryList& list)
    {
        // A next offset of 0 ends the chain.
        uint32_t d = list.writeDirectory(0);
        FinishNewTIFFStructure(stream, progress, base, d);
        return TiffLayout(std::vector<uint8_t>(stream.data(), stream.data() + stream.size()));
    }
};

TEST(TIFFDirectoryWriter, InlineValuesAreLeftJustified)
{
    Writer w;
    TIFFEntryList list = w.list();
    list.addByte(1, 0xAB);
    list.addShort(2, 0x1234);
    list.addLong(3, 0x89ABCDEF);
    const uint16_t pair[2] = {0x0102, 0x0304};
    list.addShortArray(4, pair);
    list.addAscii(5, "abc"); // three characters and the terminating zero
    TiffLayout t = w.finish(list);
    ASSERT_TRUE(t.littleEndianHeader());
    auto dir = t.directory(t.firstDirectory());
    ASSERT_EQ(dir.entries.size(), 5u);
    struct Expect {
        uint16_t type;
        uint32_t count;
        std::array<uint8_t, 4> raw;
    };
    // The columns are field type, count and the entry's four value bytes. The number 0x1234 takes
    // the first two as 34 12 and zeros fill the rest; two SHORTs, or three characters with their
    // zero, fill all four.
    const Expect expected[] = {
        {1, 1, {0xAB, 0, 0, 0}},
        {3, 1, {0x34, 0x12, 0, 0}},
        {4, 1, {0xEF, 0xCD, 0xAB, 0x89}},
        {3, 2, {0x02, 0x01, 0x04, 0x03}},
        {2, 4, {'a', 'b', 'c', 0}},
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dir.entries[i].type, expected[i].type);
        EXPECT_EQ(dir.entries[i].count, expected[i].count);
        EXPECT_TRUE(std::equal(expected[i].raw.begin(), expected[i].raw.end(), dir.entries[i].raw));
    }
    // Nothing but the header precedes the directory: no value went out of line.
    EXPECT_EQ(t.firstDirectory(), 8u);
}

// TIFF counts the terminating zero of ASCII values; libtiff warns of a value without one.
TEST(TIFFDirectoryWriter, AsciiRuleByLength)
{
    Writer w;
    TIFFEntryList list = w.list();
    list.addAscii(1, "");
    list.addAscii(2, "abc");
    list.addAscii(3, "abcd");
    TiffLayout t = w.finish(list);
    auto dir = t.directory(t.firstDirectory());
    ASSERT_EQ(dir.entries.size(), 2u) << "empty text adds no entry";
    EXPECT_EQ(dir.entries[0].count, 4u);
    EXPECT_EQ(t.text(dir.entries[0]), std::string("abc\0", 4));
    EXPECT_EQ(dir.entries[1].count, 5u);
    // With its zero "abcd" has five bytes, one more than an entry holds, so the value field is an
    // offset here, and TIFF wants it even.
    EXPECT_EQ(dir.entries[1].value % 2, 0u);
    EXPECT_EQ(t.text(dir.entries[1]), std::string("abcd\0", 5));
}

// A big-endian list writes every number, inline or not, in that order, and inline bytes as
// given.
TEST(TIFFDirectoryWriter, BigEndianStructure)
{
    TIEMemoryStream stream;
    TProgressRec progress;
    const int64_t base = StartNewTIFFStructure(stream, progress);
    TIFFEntryList list(stream, progress, base, true);
    list.addShort(1, 0x1234);
    list.addLong(2, 0x89ABCDEF);
    list.addAscii(3, "abc");
    list.addRational(4, 1, 3200);
    // The list and the finishing call are told the order separately; with different answers a
    // reader would take the directory's numbers in the wrong order.
    FinishNewTIFFStructure(stream, progress, base, list.writeDirectory(0), true);
    const std::vector<uint8_t>& bytes = stream.buffer();
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
        (std::vector<uint8_t> {'M', 'M', 0, 42}));
    TiffLayout t(bytes);
    auto dir = t.directory(t.firstDirectory());
    ASSERT_EQ(dir.entries.size(), 4u);
    // Left-justified in this order too: the SHORT comes first as 12 34 and the zeros follow, not
    // 00 00 12 34.
    EXPECT_EQ(std::vector<uint8_t>(dir.entries[0].raw, dir.entries[0].raw + 4),
        (std::vector<uint8_t> {0x12, 0x34, 0, 0}));
    EXPECT_EQ(dir.entries[1].value, 0x89ABCDEFu);
    EXPECT_EQ(t.text(dir.entries[2]), std::string("abc\0", 4));
    EXPECT_EQ(t.rational(dir.entries[3]), std::make_pair(1u, 3200u));
}

TEST(TIFFDirectoryWriter, OutOfLineValueAtOddPositionIsPaddedToEvenOffset)
{
    Writer w;
    TIFFEntryList list = w.list();
    const uint8_t three[3] = {1, 2, 3};
    list.addBlob(700, TIFFFieldType::Undefined, three); // ends at 11
    list.addRational(282, 300, 1);
    // Eight header bytes, three of the blob, one of padding and eight of the rational make 20.
    // Both values are in the stream before the directory is.
    EXPECT_EQ(w.stream.Position(), 20);
    TiffLayout t = w.finish(list);
    auto dir = t.directory(t.firstDirectory());
    const test::RawEntry* res = dir.find(282);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->value, 12u);
    EXPECT_EQ(t.bytes()[11], 0) << "padding byte";
    EXPECT_EQ(t.rational(*res), std::make_pair(300u, 1u));
    EXPECT_EQ(t.firstDirectory(), 20u);
    EXPECT_EQ(dir.find(700)->value, 8u);
}

TEST(TIFFDirectoryWriter, DirectoryIsSortedAndAlignedValuesKeepTheirOrder)
{
    Writer w;
    TIFFEntryList list = w.list();
    list.addRational(282, 72, 1);
    list.addShort(256, 10);
    list.addLong(34665, 0);
    const uint8_t odd[1] = {9};
    list.addBlob(259, TIFFFieldType::Byte, std::span<const uint8_t>()); // empty value, offset only
    list.addBlob(700, TIFFFieldType::Byte, odd);
    TiffLayout t = w.finish(list);
    EXPECT_EQ(t.firstDirectory() % 2, 0u);
    auto dir = t.directory(t.firstDirectory());
    std::vector<uint16_t> tags;
    for (const auto& e : dir.entries)
        tags.push_back(e.tag);
    // The tags were added as 282, 256, 34665, 259, 700. TIFF wants the entries of a directory in
    // ascending order, whatever the order in which their values were written.
    EXPECT_EQ(tags, (std::vector<uint16_t> {256, 259, 282, 700, 34665}));
    EXPECT_LT(dir.find(282)->value, dir.find(700)->value) << "values land in the order added";
    EXPECT_EQ(dir.next, 0u);
}

TEST(TIFFDirectoryWriter, ArraysFollowTheirStorageRules)
{
    Writer w;
    TIFFEntryList list = w.list();
    const uint16_t shorts[3] = {1, 2, 3};
    const uint32_t one[1] = {77};
    const TIFFRationalValue rationals[2] = {{1, 2}, {3, 4}};
    list.addShortArray(1, shorts);
    list.addLongArray(2, one);
    list.addRationalArray(3, rationals);
    TiffLayout t = w.finish(list);
    auto dir = t.directory(t.firstDirectory());
    EXPECT_EQ(t.value(*dir.find(1)), (std::vector<uint8_t> {1, 0, 2, 0, 3, 0}));
    // The three SHORTs take bytes 8 to 13, so the LONG behind them lands at 14, already even,
    // without padding.
    EXPECT_EQ(dir.find(1)->value, 8u);
    EXPECT_EQ(dir.find(2)->value, 14u) << "a single LONG array value still goes out of line";
    EXPECT_EQ(t.u32(14), 77u);
    EXPECT_EQ(dir.find(3)->count, 2u);
    EXPECT_EQ(t.rational(*dir.find(3), 1), std::make_pair(3u, 4u));
}

TEST(TIFFDirectoryWriter, StructureAtNonZeroBaseCountsOffsetsFromItsHeader)
{
    TIEMemoryStream stream;
    // Three bytes in front put the header at position 3. Offsets count from there, so the bytes
    // from 3 on must read like a file of their own.
    stream.Write("abc", 3);
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    int64_t base = StartNewTIFFStructure(stream, progress);
    TIFFEntryList list(stream, progress, base);
    list.addAscii(305, "software");
    uint32_t d = list.writeDirectory(0);
    FinishNewTIFFStructure(stream, progress, base, d);
    // Finishing goes back to fill in the header; it has to leave the stream at its end again, or
    // whatever is written next would land inside the structure.
    EXPECT_EQ(stream.Position(), stream.Size());
    TiffLayout t(std::vector<uint8_t>(stream.data() + 3, stream.data() + stream.size()));
    ASSERT_TRUE(t.littleEndianHeader());
    auto dir = t.directory(t.firstDirectory());
    EXPECT_EQ(t.text(dir.entries.at(0)), std::string("software\0", 9));
    EXPECT_FALSE(aborting);
}

TEST(TIFFDirectoryWriter, ShortWriteRaisesAbortFlagAndStoppedStructureKeepsZeroHeader)
{
    // The header takes 8 of the 20 bytes and leaves 12, too few for the 21 of the text and its
    // zero.
    test::LimitedStream stream(20);
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    int64_t base = StartNewTIFFStructure(stream, progress);
    TIFFEntryList list(stream, progress, base);
    list.addAscii(305, "a long software name");
    EXPECT_TRUE(aborting);
    // The structure is never finished, so its header stays zero and no reader takes the partial
    // output for a TIFF file.
    const uint8_t* bytes = stream.inner().data();
    EXPECT_TRUE(std::all_of(bytes, bytes + 8, [](uint8_t b) { return b == 0; }));
}

// ---- Real images, judged by libtiff ----

// libtiff's complaints fail the test: what we write must read cleanly.
std::vector<std::string>* gTiffMessages = nullptr;
// A libtiff handler of this kind gets no context argument, so the running test's list is reached
// through the global. The module may be null, and text beyond 511 characters is cut.
void collectTiffMessage(const char* module, const char* fmt, va_list ap)
{
    char text[512];
    vsnprintf(text, sizeof text, fmt, ap);
    if (gTiffMessages != nullptr)
        gTiffMessages->push_back(std::string(module ? module : "") + ": " + text);
}

class LibTiffJudge : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTiffMessages = &m_messages;
        m_oldWarning = TIFFSetWarningHandler(collectTiffMessage);
        m_oldError = TIFFSetErrorHandler(collectTiffMessage);
    }
    void TearDown() override
    {
        // The old handlers go back before the global is cleared, and both happen before m_messages
        // goes away with the fixture, so no later message can reach a dead list.
        TIFFSetWarningHandler(m_oldWarning);
        TIFFSetErrorHandler(m_oldError);
        gTiffMessages = nullptr;
        // The text after the expectation is evaluated only when it fails, and then the list has a
        // front.
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    }

    // The grey value of the single pixel of every page, in page order.
    std::vector<int> pagePixels(const std::vector<uint8_t>& bytes)
    {
        std::filesystem::path file = m_dir / "pages.tif";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        std::vector<int> pixels;
        TIFF* tif = TIFFOpen(file.c_str(), "r");
        // A file that libtiff cannot open gives an empty list, which fails the caller's
        // comparison.
        if (tif == nullptr)
            return pixels;
        // TIFFOpen has already read the first directory, so the pixel is read before moving on;
        // TIFFReadDirectory answers 0 after the last page. A page whose strip cannot be read adds
        // nothing, which makes the list too short.
        do {
            uint8_t pixel[4] = {};
            if (TIFFReadEncodedStrip(tif, 0, pixel, 1) == 1)
                pixels.push_back(pixel[0]);
        } while (TIFFReadDirectory(tif));
        TIFFClose(tif);
        return pixels;
    }

    test::TempDir m_dir;
    std::vector<std::string> m_messages;
    TIFFErrorHandler m_oldWarning = nullptr;
    TIFFErrorHandler m_oldError = nullptr;
};

// Appends one 1x1 grey page with pixel value `grey` and its directory; answers the offset.
uint32_t writeGreyPage(TIFFEntryList& list, uint8_t grey, uint32_t next)
{
    list.addShort(256, 1);
    list.addShort(257, 1);
    list.addShort(258, 8);
    list.addShort(259, 1);
    list.addShort(262, 1);
    // The pixel goes into the stream between the entries. Its aligned offset has to be taken
    // before the write, since tag 273 must point at where the strip starts, not at where it ends.
    uint32_t strip = list.align();
    SafeStreamWrite(list.stream(), list.progress(), &grey, 1);
    list.addLong(273, strip);
    list.addLong(278, 1);
    list.addLong(279, 1);
    return list.writeDirectory(next);
}

// A new structure holding one page per value, in order.
std::vector<uint8_t> makePages(std::initializer_list<uint8_t> greys, bool bigEndian = false)
{
    Writer w(bigEndian);
    // Written last page first, so that each directory knows its successor.
    std::vector<uint8_t> order(greys);
    uint32_t next = 0;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TIFFEntryList list = w.list();
        next = writeGreyPage(list, *it, next);
    }
    // For {10, 11, 12} the pages were written as 12, 11, 10, each pointing at the one before it in
    // the stream; `next` now holds the offset of page 10, where the header must point.
    FinishNewTIFFStructure(w.stream, w.progress, w.base, next, bigEndian);
    return w.stream.takeBuffer();
}

struct Inserted {
    TIFFInsertionPoint point;
    std::vector<uint8_t> bytes;
    bool aborting = false;
};

// Finds the link to change, appends the page with that link's old target as its successor, then
// points the link at the new directory. If the structure is refused, nothing is written and the
// bytes come back as the search left them.
Inserted insertPage(std::vector<uint8_t> bytes, uint8_t grey, int index)
{
    Inserted r;
    TIEMemoryStream stream(std::move(bytes));
    TProgressRec progress;
    progress.Aborting = &r.aborting;
    r.point = FindTIFFInsertionPoint(stream, progress, index);
    if (r.point.found) {
        // The search has to leave the stream at its end, because the new page is written at the
        // current position and would otherwise overwrite the old ones.
        EXPECT_EQ(stream.Position(), stream.Size());
        TIFFEntryList list(stream, progress, 0, r.point.bigEndian);
        uint32_t d = writeGreyPage(list, grey, r.point.nextOffset);
        // The link changes last, when the new directory's offset is known; until then the old
        // chain is as it was.
        PatchTIFFLong(stream, progress, r.point.patchPosition, d, r.point.bigEndian);
    }
    r.bytes = stream.takeBuffer();
    return r;
}

TEST_F(LibTiffJudge, NewStructureReadsBack)
{
    EXPECT_EQ(pagePixels(makePages({10, 11, 12})), (std::vector<int> {10, 11, 12}));
}

TEST_F(LibTiffJudge, InsertionPlacesThePageAtItsIndex)
{
    struct Case {
        std::initializer_list<uint8_t> pages;
        int index;
        // This counts the whole chain, not the directories before the index: index 1 in {10, 11}
        // still answers 2.
        int found;
        std::vector<int> expected;
    };
    // An index past the end appends and a negative one counts as 0: 5 in {10, 11} gives 10, 11,
    // 20, and -3 in {10} gives 20, 10.
    const Case cases[] = {
        {{10}, 0, 1, {20, 10}},
        {{10, 11}, 5, 2, {10, 11, 20}},
        {{10, 11}, 1, 2, {10, 20, 11}},
        {{10, 11, 12}, 2, 3, {10, 11, 20, 12}},
        {{10}, -3, 1, {20, 10}},
    };
    // A big-endian structure takes a page of its own order: a directory of the other order
    // would read as nonsense counts and offsets.
    for (bool bigEndian : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (bigEndian ? "MM" : "II") << " index " << c.index);
            Inserted r = insertPage(makePages(c.pages, bigEndian), 20, c.index);
            ASSERT_TRUE(r.point.found);
            EXPECT_FALSE(r.aborting);
            EXPECT_EQ(r.point.bigEndian, bigEndian);
            EXPECT_EQ(r.point.directoryCount, c.found);
            EXPECT_EQ(pagePixels(r.bytes), c.expected);
            EXPECT_EQ(TiffLayout(r.bytes).bigEndian(), bigEndian);
        }
}

TEST_F(LibTiffJudge, InsertionAtZeroPointsHeaderAtNewDirectory)
{
    std::vector<uint8_t> original = makePages({10});
    uint32_t oldFirst = TiffLayout(original).firstDirectory();
    Inserted r = insertPage(original, 20, 0);
    TiffLayout t(r.bytes);
    // The header's offset field follows two bytes of order mark and two of the number 42, so
    // putting a page first means patching position 4.
    EXPECT_EQ(r.point.patchPosition, 4);
    EXPECT_EQ(r.point.nextOffset, oldFirst);
    // The new directory comes first in the chain but lies behind the old one in the file, since
    // insertion only appends.
    EXPECT_GT(t.firstDirectory(), oldFirst);
    EXPECT_EQ(t.directory(t.firstDirectory()).next, oldFirst);
}

TEST(TIFFInsertionPoint, AForeignStructureIsRefusedUntouched)
{
    // Each header is wrong in another way: 42 stored in the other order, a mixed order mark, 43 in
    // place of 42 in either order, a header cut after its mark, and no bytes at all.
    const std::vector<std::vector<uint8_t>> refused = {
        {'M', 'M', 42, 0, 0, 0, 0, 8, 0, 0},
        {'I', 'M', 42, 0, 8, 0, 0, 0},
        {'I', 'I', 43, 0, 8, 0, 0, 0},
        {'M', 'M', 0, 43, 0, 0, 0, 8},
        {'I', 'I'},
        {},
    };
    for (const auto& bytes : refused) {
        Inserted r = insertPage(bytes, 20, 0);
        EXPECT_FALSE(r.point.found);
        EXPECT_TRUE(r.aborting);
        EXPECT_EQ(r.bytes, bytes);
    }
}

// Chains that a hostile or damaged file may hold: the walk ends and the insertion cuts the
// bad link off, leaving a structure libtiff reads without complaint.
TEST_F(LibTiffJudge, BrokenChainsEndTheWalk)
{
    std::vector<uint8_t> selfLoop = makePages({10});
    {
        TiffLayout t(selfLoop);
        uint32_t d = t.firstDirectory();
        // The link follows the two count bytes and twelve bytes for each entry. A grey page has
        // eight entries, so it lies at d + 2 + 96, and the loop below writes the directory's own
        // offset there, lowest byte first.
        size_t field = TIFFNextFieldOffset(d, t.directory(d).entries.size());
        for (int k = 0; k < 4; ++k)
            selfLoop[field + k] = static_cast<uint8_t>(d >> (8 * k));
    }
    std::vector<uint8_t> pastEnd = makePages({10});
    pastEnd[4] = 0xF0; // header offset far beyond the end
    pastEnd[6] = 0x0F;
    std::vector<uint8_t> hugeCount = makePages({10});
    {
        uint32_t d = TiffLayout(hugeCount).firstDirectory();
        // A directory starts with its entry count. 65535 entries of twelve bytes would need 786420
        // bytes, far more than this file has.
        hugeCount[d] = 0xFF;
        hugeCount[d + 1] = 0xFF;
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int found;
        std::vector<int> expected;
    };
    // In the loop, page 10 still counts once and its bad link takes the new page. In the other two
    // the header's own link leads nowhere, so the old page is given up and only 20 remains.
    const Case cases[] = {
        {"loop", selfLoop, 1, {10, 20}},
        {"offset past the end", pastEnd, 0, {20}},
        {"entry count past the end", hugeCount, 0, {20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inserted r = insertPage(c.bytes, 20, 7);
        ASSERT_TRUE(r.point.found);
        EXPECT_EQ(r.point.directoryCount, c.found);
        // The bad target must not be handed on as the new page's successor, or the chain would
        // still be broken one page later.
        EXPECT_EQ(r.point.nextOffset, 0u);
        EXPECT_EQ(pagePixels(r.bytes), c.expected);
    }
}

} // namespace
} // namespace pelmora

namespace pelmora {
namespace {

// Damaged chains made by flipping bytes of a valid three-page file: the walk always ends,
// and what it answers lies inside the stream.
TEST(TIFFInsertionPoint, RandomDamageNeverLeadsOutside)
{
    const std::vector<uint8_t> pages = makePages({10, 11, 12});
    // The fixed seed repeats the same damage on each run with the same standard library, so a
    // failing round can be found again.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes = pages;
        int flips = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int f = 0; f < flips; ++f) {
            // Damage starts at byte 2: the order mark stays whole, while the number 42 behind it
            // can still be hit.
            size_t at = std::uniform_int_distribution<size_t>(2, bytes.size() - 1)(rng);
            bytes[at] = static_cast<uint8_t>(rng());
        }
        // The size is taken before the bytes are moved into the stream.
        const size_t size = bytes.size();
        TIEMemoryStream stream(std::move(bytes));
        bool aborting = false;
        TProgressRec progress;
        progress.Aborting = &aborting;
        // The index goes through 0 to 4, which for three pages covers each page, the end and one
        // past it.
        TIFFInsertionPoint p = FindTIFFInsertionPoint(stream, progress, round % 5);
        if (!p.found)
            continue; // the flip hit the magic number
        // All four bytes of the link must lie in the stream, since the caller overwrites them
        // there.
        EXPECT_LE(p.patchPosition + 4, static_cast<int64_t>(size));
        EXPECT_LE(static_cast<size_t>(p.directoryCount), size)
            << "each directory found lies at its own offset";
        EXPECT_LE(p.nextOffset, size);
    }
}

} // namespace
} // namespace pelmora
