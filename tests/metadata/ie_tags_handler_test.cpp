/*
 * Checks the reader for TIFF-style tag directories held in a byte stream. A builder lays out the
 * bytes, they are stored in the handler's stream, and Update turns them into entries that the
 * getters look up by tag. Changing the stream alone leaves the entries as they were, so each
 * change has to be followed by Update. Damaged directories must give zero or empty results, not
 * reads beyond the stream.
 */
#include "metadata/ie_tags_handler.h"

#include <gtest/gtest.h>

using namespace pelmora;

namespace {

// Builds a little-endian directory: entries first, then the out-of-line values.
class DirectoryBuilder {
public:
    struct Field {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> value;
        // A 64-bit signed type leaves room for -1 as "not forced" beside the full range of 32-bit
        // offsets, such as 0xFFFFFFF0.
        int64_t forcedOffset = -1; // write this offset instead of the real one
    };

    void add(Field f) { m_fields.push_back(std::move(f)); }

    // Writes a 2-byte count, 12 bytes per entry and then the value area, with offsets counted from
    // the start of the stream. No next-directory offset follows the entries.
    std::vector<uint8_t> build() const
    {
        std::vector<uint8_t> out;
        put(out, m_fields.size(), 2);
        // With 10 fields the value area starts at 2 + 12 * 10 = 122.
        size_t dataOffset = 2 + 12 * m_fields.size();
        std::vector<uint8_t> data;
        for (const auto& f : m_fields) {
            put(out, f.tag, 2);
            put(out, f.type, 2);
            put(out, f.count, 4);
            // Up to 4 bytes live in the entry itself, padded with zeros. A forced offset sends
            // even a shorter value out of line.
            if (f.value.size() <= 4 && f.forcedOffset < 0) {
                std::vector<uint8_t> inl = f.value;
                inl.resize(4);
                out.insert(out.end(), inl.begin(), inl.end());
            } else {
                put(out,
                    f.forcedOffset >= 0 ? static_cast<uint64_t>(f.forcedOffset)
                                        : dataOffset + data.size(),
                    4);
                // The bytes are appended even when the offset is forced, so the offsets of later
                // fields still fit the data.
                data.insert(data.end(), f.value.begin(), f.value.end());
            }
        }
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }

    // Emits the low n bytes, lowest first: 513 with n = 2 becomes 1, 2.
    static void put(std::vector<uint8_t>& out, uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

    static std::vector<uint8_t> le(std::initializer_list<uint64_t> values, int size)
    {
        std::vector<uint8_t> out;
        for (uint64_t v : values)
            put(out, v, size);
        return out;
    }

private:
    std::vector<Field> m_fields;
};

using B = DirectoryBuilder;

// Update must come after the stream is filled, as it is what builds the entries.
TIETagsHandler handlerFor(const DirectoryBuilder& b)
{
    TIETagsHandler h;
    h.Stream() = b.build();
    h.Update();
    return h;
}

TEST(TIETagsHandler, ReadsEveryValueForm)
{
    DirectoryBuilder b;
    b.add({1, 3, 1, B::le({513}, 2)});                             // SHORT inline
    b.add({2, 3, 4, B::le({10, 20, 30, 65535}, 2)});               // SHORT[4] out of line
    b.add({3, 4, 1, B::le({0xFFFFFFFF}, 4)});                      // LONG
    b.add({4, 5, 2, B::le({1, 3, 5, 2}, 4)});                      // RATIONAL[2]
    // 0xFFFFFFF6 read as a signed 32-bit number is -10, so the value is -10 / 4 = -2.5.
    b.add({5, 10, 1, B::le({0xFFFFFFF6, 4}, 4)});                  // SRATIONAL -10/4
    b.add({6, 2, 9, {'C', 'a', 'n', 'o', 'n', ' ', 'E', 'O', 0}}); // ASCII out of line
    b.add({7, 2, 3, {'A', 'B', 0}});                               // ASCII inline
    b.add({8, 8, 2, B::le({0xFFFE, 7}, 2)});                       // SSHORT[2]
    b.add({9, 7, 5, {9, 8, 7, 6, 5}});                             // UNDEFINED[5]
    b.add({10, 5, 1, B::le({1, 0}, 4)});                           // zero denominator
    TIETagsHandler h = handlerFor(b);

    ASSERT_EQ(h.Entries().size(), 10u);
    EXPECT_FALSE(h.IsEmpty());
    EXPECT_TRUE(h.TagExists(9));
    EXPECT_FALSE(h.TagExists(11));
    EXPECT_EQ(h.GetInteger(1), 513);
    EXPECT_EQ(h.GetIntegerIndexed(2, 3), 65535);
    EXPECT_EQ(h.GetIntegerIndexed(2, 4), 0); // past the count
    EXPECT_EQ(h.GetIntegerIndexed(2, -1), 0);
    EXPECT_EQ(h.GetIntegerArray(2), (std::vector<int> {10, 20, 30, 65535}));
    // An unsigned LONG above the int range comes back with its bits reinterpreted.
    EXPECT_EQ(h.GetInteger(3), -1);
    EXPECT_DOUBLE_EQ(h.GetRational(4), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(h.GetRationalIndexed(4, 1), 2.5);
    // The second rational is 5/2, which reads as 2 when asked for as an integer.
    EXPECT_EQ(h.GetIntegerIndexed(4, 1), 2);
    EXPECT_DOUBLE_EQ(h.GetRational(5), -2.5);
    // A zero denominator gives 0 instead of infinity.
    EXPECT_EQ(h.GetRational(10), 0.0);
    // The count of 9 includes the closing zero, which is not part of the returned text.
    EXPECT_EQ(h.GetString(6), "Canon EO");
    EXPECT_EQ(h.GetString(7), "AB");
    EXPECT_EQ(h.GetMiniString(7), "AB");
    EXPECT_EQ(h.GetIntegerArray(8), (std::vector<int> {-2, 7}));
    EXPECT_EQ(h.GetRawData(9), (std::vector<uint8_t> {9, 8, 7, 6, 5}));
    EXPECT_EQ(h.TagLength(2), 8u);
    EXPECT_EQ(h.TagLength(9), 5u);
    EXPECT_EQ(h.TagLength(99), 0u);
    EXPECT_EQ(h.GetInteger(99), 0);
    EXPECT_EQ(h.GetString(99), "");
}

TEST(TIETagsHandler, NeverReadsOutsideTheStream)
{
    DirectoryBuilder b;
    // The 16 bytes would end at 0xFFFFFFF0 + 16 = 2^32, which wraps to 0 in 32-bit arithmetic, so
    // a bounds check done in 32 bits would let it through.
    b.add({1, 4, 4, B::le({1, 2, 3, 4}, 4), 0xFFFFFFF0}); // offset past the end
    b.add({2, 2, 0x40000000, {'x'}, 2});                  // count far larger than the stream
    b.add({3, 5, 0xFFFFFFFF, {}, 0});                     // count x size overflows 32 bits
    b.add({4, 99, 1, B::le({7}, 4)});                     // unknown type
    TIETagsHandler h = handlerFor(b);
    for (uint16_t tag : {1, 2, 3, 4}) {
        // A bad entry stays listed; only its value is treated as empty.
        EXPECT_TRUE(h.TagExists(tag));
        EXPECT_EQ(h.TagLength(tag), 0u) << tag;
        EXPECT_TRUE(h.GetRawData(tag).empty()) << tag;
        EXPECT_EQ(h.GetInteger(tag), 0) << tag;
        // This index times 8 bytes per rational does not fit in 32 bits either.
        EXPECT_EQ(h.GetRationalIndexed(tag, 0x7FFFFFFF), 0.0) << tag;
        EXPECT_TRUE(h.GetIntegerArray(tag).empty()) << tag;
        EXPECT_EQ(h.GetString(tag), "") << tag;
    }
}

TEST(TIETagsHandler, UpdateCutsShortCountsAndFollowsStreamChanges)
{
    DirectoryBuilder b;
    b.add({1, 3, 1, B::le({5}, 2)});
    b.add({2, 3, 1, B::le({6}, 2)});
    TIETagsHandler h = handlerFor(b);
    // Overwrites the low byte of the entry count.
    h.Stream()[0] = 200; // claims 200 entries, holds 2
    h.Update();
    EXPECT_EQ(h.Entries().size(), 2u);
    // 19 bytes hold the count and one whole entry, which ends at 14, plus 5 bytes of the next. An
    // incomplete entry is dropped.
    h.Stream().resize(2 + 12 + 5); // second entry cut in the middle
    h.Update();
    EXPECT_EQ(h.Entries().size(), 1u);
    EXPECT_EQ(h.GetInteger(1), 5);
    EXPECT_FALSE(h.TagExists(2));
    // One byte is too short even for the count.
    h.Stream().resize(1);
    h.Update();
    EXPECT_TRUE(h.IsEmpty());
    h.Stream() = b.build();
    EXPECT_TRUE(h.IsEmpty()); // entries change only through Update
    h.Update();
    EXPECT_EQ(h.GetInteger(2), 6);
    h.Clear();
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_TRUE(h.Stream().empty());
}

TEST(TIETagsHandler, TypeSizes)
{
    // The position is the type code: 3 (SHORT) takes 2 bytes and 5 (RATIONAL) takes 8. Codes 0 and
    // 13 are unknown and give 0, as does 0xFFFF below.
    const int expected[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 0};
    for (uint16_t t = 0; t < std::size(expected); ++t)
        EXPECT_EQ(TIFFTypeSize(t), expected[t]) << t;
    EXPECT_EQ(TIFFTypeSize(0xFFFF), 0);
}

} // namespace
