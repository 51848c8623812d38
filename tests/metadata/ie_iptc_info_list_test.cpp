/*
 * Checks that a list of IPTC data sets survives being written and read in two forms: the Photoshop
 * resource block of a JPEG APP13 segment and the bare record stream of a TIFF tag. Expected bytes
 * are built by hand with small helpers, so layout, padding and byte order are tested apart from
 * the loader, and round trips then join writer and loader. Further tests merge new records into an
 * existing block, feed damaged input, and let exiftool read both forms from minimal files.
 */
#include "metadata/ie_iptc_info_list.h"
#include "tests/support/test_paths.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace pelmora;

namespace {

// Takes a view, so a caller can pass an explicit length and keep zero bytes inside the text.
std::vector<uint8_t> text(std::string_view s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

TIEIPTCInfoList sampleList()
{
    // The list covers a repeated data set, whose two values must both survive in order, an empty
    // one, and one above the 32767 bytes that the plain two-byte length can state.
    TIEIPTCInfoList list;
    list.Add(2, 120, text("A caption"));
    list.Add(2, 25, text("kw1"));
    list.Add(2, 25, text("kw2"));
    list.Add(2, 80, {});                                // empty: not written
    list.Add(2, 116, std::vector<uint8_t>(40000, 'x')); // extended length form
    return list;
}

void append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> more)
{
    out.insert(out.end(), more);
}

// Writes the low n bytes of v, highest first: putBE(out, 9, 4) appends 0, 0, 0, 9.
void putBE(std::vector<uint8_t>& out, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putLE(std::vector<uint8_t>& out, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TEST(TIEIPTCInfoList, JpegFormLayout)
{
    TIEIPTCInfoList list;
    list.Add(2, 120, text("abcd"));
    // The length 22 is given because the literal holds zeros: 14 bytes of signature, 4 of "8BIM",
    // 2 of resource id 0x0404, and 2 for the empty name with its padding.
    std::vector<uint8_t> expected = text(std::string_view("Photoshop 3.0\0"
                                                          "8BIM\x04\x04\0\0",
        22));
    // Nine is the five-byte data set header plus "abcd"; the padding byte that follows is not
    // counted in the resource size.
    putBE(expected, 9, 4);
    append(expected, {0x1C, 2, 120, 0, 4, 'a', 'b', 'c', 'd', 0}); // odd data padded to even
    EXPECT_EQ(list.SaveToJpegBlock(), expected);
    EXPECT_TRUE(TIEIPTCInfoList().SaveToJpegBlock().empty());
}

TEST(TIEIPTCInfoList, TiffFormLayout)
{
    TIEIPTCInfoList list;
    list.Add(2, 120, text("ab"));
    // The TIFF form starts with data set 2:0, the record version, here holding 0, 2.
    std::vector<uint8_t> expected = {0x1C, 2, 0, 0, 2, 0, 2, 0x1C, 2, 120, 0, 2, 'a', 'b'};
    EXPECT_EQ(list.SaveToTiffBlock(), expected) << "version 2 when the list has none";
    list.Add(2, 5, text("tt"));
    auto block = list.SaveToTiffBlock();
    // The new data set takes 5 + 2 bytes, so 14 + 7 = 21 gets one zero and becomes 22.
    EXPECT_EQ(block.size(), expected.size() + 7 + 1); // padded to even
    EXPECT_EQ(block.back(), 0);
    EXPECT_TRUE(TIEIPTCInfoList().SaveToTiffBlock().empty());

    // The list's own version is kept, and records go in ascending order, as IIM wants them.
    TIEIPTCInfoList ordered;
    // Added as 2:120, 1:90, 2:0 and written as 1:90, 2:0, 2:120. The version 4 from the list
    // stands, with no default version beside it.
    ordered.Add(2, 120, text("ab"));
    ordered.Add(1, 90, {0x1B, '%', 'G'});
    ordered.Add(2, 0, {0, 4});
    const std::vector<uint8_t> inOrder
        = {0x1C, 1, 90, 0, 3, 0x1B, '%', 'G', 0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 120, 0, 2, 'a', 'b'};
    EXPECT_EQ(ordered.SaveToTiffBlock(), inOrder);
}

TEST(TIEIPTCInfoList, JpegFormKeepsTheOtherResourcesOfTheBlockItReplaces)
{
    TIEIPTCInfoList list;
    list.Add(2, 5, text("new"));
    // Resolution info, the old IPTC records, their digest, a named resource with odd data.
    std::vector<uint8_t> existing = text(std::string_view("Photoshop 3.0\0", 14));
    // Appends one resource. The name's length byte and the name together take an even number of
    // bytes, so an even-length name gets a zero: "" becomes 0, 0 while "x" becomes 1, 'x'. The
    // size field gives the data length before padding.
    const auto resource = [&](uint16_t id, std::string_view name, std::vector<uint8_t> data) {
        append(existing, {'8', 'B', 'I', 'M'});
        putBE(existing, id, 2);
        existing.push_back(static_cast<uint8_t>(name.size()));
        existing.insert(existing.end(), name.begin(), name.end());
        if (name.size() % 2 == 0)
            existing.push_back(0);
        putBE(existing, data.size(), 4);
        existing.insert(existing.end(), data.begin(), data.end());
        if (data.size() % 2 != 0)
            existing.push_back(0);
    };
    // Sixteen equal bytes make a run that can be searched for in the output: sevens must survive,
    // nines must vanish.
    resource(0x03ED, "", std::vector<uint8_t>(16, 7));
    resource(0x0404, "", {0x1C, 2, 5, 0, 3, 'o', 'l', 'd', 0});
    resource(0x0425, "", std::vector<uint8_t>(16, 9));
    resource(0x0BB7, "x", {1, 2, 3});

    TIEIPTCInfoList read;
    const std::vector<uint8_t> block = list.SaveToJpegBlock(existing);
    ASSERT_TRUE(read.LoadFromJpegBlock(block.data(), block.size()));
    // Equality with the new list shows that the old records are replaced, not merged.
    EXPECT_EQ(read.Items(), list.Items());
    const std::string bytes(block.begin(), block.end());
    EXPECT_NE(bytes.find(std::string(16, 7)), std::string::npos) << "resolution info kept";
    EXPECT_NE(bytes.find(std::string("\x0B\xB7\x01x", 4)), std::string::npos) << "named kept";
    EXPECT_EQ(bytes.find(std::string(16, 9)), std::string::npos) << "the stale digest goes";
    EXPECT_LT(bytes.find(std::string(16, 7)), bytes.find("new")) << "IPTC stays in its place";
    EXPECT_LT(bytes.find("new"), bytes.find(std::string("\x0B\xB7", 2)));
}

TEST(TIEIPTCInfoList, BothFormsRoundTrip)
{
    const TIEIPTCInfoList list = sampleList();
    // The writers drop empty data sets, so the expectation leaves them out.
    std::vector<TIEIPTCInfoList::Item> written;
    for (const auto& item : list.Items())
        if (!item.data.empty())
            written.push_back(item);

    TIEIPTCInfoList fromJpeg;
    auto jpeg = list.SaveToJpegBlock();
    ASSERT_TRUE(fromJpeg.LoadFromJpegBlock(jpeg.data(), jpeg.size()));
    EXPECT_EQ(fromJpeg.Items(), written);

    TIEIPTCInfoList fromTiff;
    auto tiff = list.SaveToTiffBlock();
    ASSERT_TRUE(fromTiff.LoadFromTiffBlock(tiff.data(), tiff.size()));
    // The TIFF form adds a version data set in front, hence one item more than was written. The
    // others keep the order they were added in, 120, 25, 25, 116: they are not sorted by number
    // within the record.
    ASSERT_EQ(fromTiff.Count(), static_cast<int>(written.size()) + 1);
    EXPECT_EQ(fromTiff[0], (TIEIPTCInfoList::Item {2, 0, {0, 2}}));
    EXPECT_EQ(std::vector(fromTiff.Items().begin() + 1, fromTiff.Items().end()), written);
}

TEST(TIEIPTCInfoList, LoadSkipsOtherResourcesAndRejectsDamage)
{
    // A resolution resource with an odd-length name and odd data before the IPTC one.
    std::vector<uint8_t> block = text(std::string_view("Photoshop 3.0\0", 14));
    append(block, {'8', 'B', 'I', 'M', 0x03, 0xED, 1, 'n'});
    putBE(block, 3, 4);
    append(block, {1, 2, 3, 0});
    append(block, {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0});
    // Seven bytes of data end the block without a padding byte, and the load must still succeed.
    putBE(block, 7, 4);
    append(block, {0x1C, 2, 5, 0, 2, 'h', 'i'});
    TIEIPTCInfoList list;
    // An item already in the list, to show that a successful load replaces the contents instead of
    // adding to them.
    list.Add(1, 1, {1});
    ASSERT_TRUE(list.LoadFromJpegBlock(block.data(), block.size()));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], (TIEIPTCInfoList::Item {2, 5, text("hi")}));

    // Every truncation either loads what is complete or answers false, never reads past.
    for (size_t n = 0; n < block.size(); ++n) {
        // A copy of exactly n bytes, so a read beyond the cut leaves the vector. The 9:9 item
        // marks the outcome: it must still be there after a failed load.
        std::vector<uint8_t> cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        TIEIPTCInfoList other;
        other.Add(9, 9, {9});
        bool loaded = other.LoadFromJpegBlock(cut.data(), cut.size());
        EXPECT_EQ(other.Count(), 1) << n;
        EXPECT_EQ(other[0].record, loaded ? 2 : 9) << n;
    }
    // A data set claiming more bytes than there are, and a silly extended length.
    const std::vector<uint8_t> overlong = {0x1C, 2, 5, 0x7F, 0xFF, 'a'};
    // The high bit of 0x80 0x09 marks an extended length, whose own width is 9 bytes, more than a
    // 64-bit size can hold. The data set above it claims 0x7FFF = 32767 bytes and has one.
    const std::vector<uint8_t> extended = {0x1C, 2, 5, 0x80, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const auto& bad : {overlong, extended}) {
        TIEIPTCInfoList other;
        EXPECT_FALSE(other.LoadFromTiffBlock(bad.data(), bad.size()));
        EXPECT_EQ(other.Count(), 0);
    }
    EXPECT_FALSE(list.LoadFromJpegBlock(nullptr, 10));
    EXPECT_FALSE(list.LoadFromTiffBlock(nullptr, 10));
}

// Wraps a block the way a file carries it, and asks exiftool what it finds there.
std::string exiftoolIptc(const std::vector<uint8_t>& file, const std::string& name)
{
    test::TempDir dir;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // exiftool opens the file.
    std::ofstream(dir / name, std::ios::binary)
        .write(
            reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return test::runCommand("exiftool -s -s -s -IPTC:Caption-Abstract -IPTC:Keywords "
                            "-IPTC:SpecialInstructions -b -sep , "
        + test::shellQuote((dir / name).string()) + " 2>/dev/null");
}

TEST(TIEIPTCInfoList, ExiftoolReadsBothForms)
{
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool not installed";
    TIEIPTCInfoList list = sampleList();
    list.Add(2, 40, text("note"));

    auto app13 = list.SaveToJpegBlock();
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xED};
    // The segment length includes its own two bytes. The block is a little over 40000 bytes, so it
    // fits in 16 bits.
    putBE(jpeg, app13.size() + 2, 2);
    jpeg.insert(jpeg.end(), app13.begin(), app13.end());
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});

    auto block = list.SaveToTiffBlock();
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0};
    // The directory starts right after the 8-byte header and has three entries, in ascending tag
    // order as TIFF requires.
    putLE(tiff, 8, 4);
    putLE(tiff, 3, 2);
    // Width and height, both 1, as SHORT values; written as four little-endian bytes, the value
    // lies in the first two.
    for (uint16_t tag : {256, 257}) {
        putLE(tiff, tag, 2);
        putLE(tiff, 3, 2);
        putLE(tiff, 1, 4);
        putLE(tiff, 1, 4);
    }
    putLE(tiff, 33723, 2);
    putLE(tiff, 4, 2);
    // Type 4 is LONG, so the count is in units of four bytes, rounded up: a 14-byte block counts
    // as 4.
    putLE(tiff, (block.size() + 3) / 4, 4);
    // The block follows the directory: 8 for the header, 2 for the entry count, 36 for three
    // entries and 4 for the next-directory offset put it at 50.
    putLE(tiff, 8 + 2 + 3 * 12 + 4, 4);
    putLE(tiff, 0, 4);
    tiff.insert(tiff.end(), block.begin(), block.end());
    // Rounding up can claim up to three bytes beyond the block; these zeros keep that range inside
    // the file.
    tiff.resize(tiff.size() + 3, 0);

    for (const auto& [file, name] : {std::pair {jpeg, "a.jpg"}, std::pair {tiff, "a.tif"}}) {
        std::string out = exiftoolIptc(file, name);
        EXPECT_NE(out.find("A caption"), std::string::npos) << name << ": " << out;
        // The comma comes from the -sep option, which joins the two keywords, so this also checks
        // their order.
        EXPECT_NE(out.find("kw1,kw2"), std::string::npos) << name << ": " << out;
        EXPECT_NE(out.find("note"), std::string::npos) << name << ": " << out;
    }
}

} // namespace
