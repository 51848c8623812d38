/*
 * Exercises the list that keeps marker codes with their payload bytes, and the check that tells
 * whether a buffer starts with an EXIF identifier. The tests fill a list through a small helper,
 * edit it by index and read it back. Indexes shift with each insert and delete, so the expected
 * positions depend on the order of the calls. Refused calls must throw and leave the list as it
 * was.
 */
#include "core/pelmora_error.h"
#include "metadata/ie_marker_list.h"

#include <gtest/gtest.h>

using namespace pelmora;

namespace {

// The view carries its own length, so zero bytes inside the text are copied too; a plain C string
// would end at the first one.
std::vector<uint8_t> bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

const std::vector<uint8_t> kExif = bytes(std::string_view("Exif\0\0MM\0*", 10));
const std::vector<uint8_t> kXmp = bytes(std::string_view("http://ns.adobe.com/xap/1.0/\0x", 30));

int add(TIEMarkerList& list, uint8_t type, const std::vector<uint8_t>& data)
{
    return list.AddMarker(type, data.data(), data.size());
}

TEST(CheckEXIFFromStandardBuffer, IdentifierRule)
{
    struct Case {
        std::string_view data;
        bool exif;
    };
    // A match needs at least 6 bytes and exactly "Exif" before the first zero. The sixth byte is
    // free: the second case has 0xFF there and still passes.
    const Case cases[] = {
        {std::string_view("Exif\0\0", 6), true},
        {std::string_view("Exif\0\xFFII*\0", 10), true},
        {std::string_view("Exif\0", 5), false},  // too short
        {std::string_view("Exifx\0", 6), false}, // text before the zero is not "Exif"
        {std::string_view("exif\0\0", 6), false},
        {std::string_view("Exi\0\0\0", 6), false},
        {std::string_view("ExifExif", 8), false}, // no zero at all
        {std::string_view("\0Exif\0", 6), false},
    };
    for (const auto& c : cases) {
        auto data = bytes(c.data);
        EXPECT_EQ(CheckEXIFFromStandardBuffer(data.data(), data.size()), c.exif) << c.data.size();
    }
    // The stated length of 100 must not lead to a read through the null pointer.
    EXPECT_FALSE(CheckEXIFFromStandardBuffer(nullptr, 100));
}

TEST(TIEMarkerList, EditingOperations)
{
    TIEMarkerList list;
    EXPECT_EQ(add(list, 0xE1, kExif), 0);
    EXPECT_EQ(add(list, 0xFE, bytes("comment")), 1);
    // Null data is legal when the length is 0. Inserting at 0 moves the EXIF entry to index 1 and
    // the comment to 2.
    list.InsertMarker(0, 0xE0, nullptr, 0);
    list.InsertMarker(3, 0xED, kXmp.data(), 3); // at the end
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetMarkerType(0), 0xE0);
    EXPECT_EQ(list.GetMarkerLength(0), 0u);
    EXPECT_EQ(list.GetMarkerBytes(1), kExif);
    EXPECT_EQ(list.GetMarkerData(2)[0], 'c');
    EXPECT_EQ(list.GetMarkerLength(3), 3u);
    EXPECT_EQ(list.IndexOf(0xFE), 2);
    EXPECT_EQ(list.IndexOf(0xE2), -1);
    list.SetMarker(2, 0xE2, kXmp.data(), kXmp.size());
    EXPECT_EQ(list.GetMarkerType(2), 0xE2);
    EXPECT_EQ(list.GetMarkerBytes(2), kXmp);
    list.DeleteMarker(0);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetMarkerType(0), 0xE1);
    TIEMarkerList copy = list;
    EXPECT_TRUE(copy == list);
    // Same type but 6 bytes instead of 10, so equality has to look at the payload as well.
    copy.SetMarker(0, 0xE1, kExif.data(), 6);
    EXPECT_FALSE(copy == list);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(TIEMarkerList, RefusesBadIndexesAndOversizeData)
{
    TIEMarkerList list;
    add(list, 0xE1, kExif);
    // One byte more than the largest accepted payload of 65535.
    std::vector<uint8_t> big(65536, 1);
    EXPECT_THROW(list.AddMarker(0xE2, big.data(), big.size()), PelmoraError);
    EXPECT_NO_THROW(list.AddMarker(0xE2, big.data(), 65535));
    EXPECT_THROW(list.AddMarker(0xE2, nullptr, 4), PelmoraError);
    // The list holds two entries here, so 2 is the first bad index for reading and replacing.
    // InsertMarker also accepts the count itself, which is why its refused index is 3.
    EXPECT_THROW(list.GetMarkerType(2), PelmoraError);
    EXPECT_THROW(list.GetMarkerData(-1), PelmoraError);
    EXPECT_THROW(list.DeleteMarker(5), PelmoraError);
    EXPECT_THROW(list.SetMarker(2, 0xE1, nullptr, 0), PelmoraError);
    EXPECT_THROW(list.InsertMarker(3, 0xE1, nullptr, 0), PelmoraError);
    EXPECT_THROW(list.SetMarker(0, 0xE1, big.data(), big.size()), PelmoraError);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetMarkerBytes(0), kExif); // untouched by the refused replacement
}

TEST(TIEMarkerList, SortPutsCodesInOrderAndExifFirstAmongApp1)
{
    TIEMarkerList list;
    add(list, 0xFE, bytes("c"));
    add(list, 0xED, bytes("iptc"));
    add(list, 0xE1, kXmp);
    add(list, 0xE2, bytes("icc"));
    add(list, 0xE1, bytes("other"));
    add(list, 0xE1, kExif);
    add(list, 0xE0, bytes("app0"));
    list.Sort();
    std::vector<uint8_t> types;
    for (int i = 0; i < list.GetCount(); ++i)
        types.push_back(list.GetMarkerType(i));
    EXPECT_EQ(types, (std::vector<uint8_t> {0xE0, 0xE1, 0xE1, 0xE1, 0xE2, 0xED, 0xFE}));
    EXPECT_EQ(list.GetMarkerBytes(1), kExif);
    // Only the EXIF entry has a fixed place among the equal codes; the other two may come in
    // either order.
    std::vector<std::vector<uint8_t>> rest = {list.GetMarkerBytes(2), list.GetMarkerBytes(3)};
    EXPECT_NE(std::find(rest.begin(), rest.end(), kXmp), rest.end());
    EXPECT_NE(std::find(rest.begin(), rest.end(), bytes("other")), rest.end());

    // Already leading, or no APP1 at all: nothing unusual happens.
    TIEMarkerList lead;
    add(lead, 0xE1, kExif);
    add(lead, 0xE1, kXmp);
    lead.Sort();
    EXPECT_EQ(lead.GetMarkerBytes(0), kExif);
    TIEMarkerList none;
    add(none, 0xFE, bytes("c"));
    add(none, 0xE0, bytes("a"));
    none.Sort();
    EXPECT_EQ(none.GetMarkerType(0), 0xE0);
}

} // namespace
