/*
 * Checks the PackBits row encoder in three ways: exact packed bytes for small rows made by hand, a
 * striped image that libtiff must decode to the same pixels, and the abort flag when the stream
 * takes no more bytes. Rows reach the encoder through packInto, and packRow adds a memory stream
 * and expects that nothing aborts.
 */
#include "codecs/packbits_encoder.h"

#include "tests/support/limited_stream.h"
#include "tests/support/tiff_strip_wrapper.h"

#include <gtest/gtest.h>

#include <random>

using namespace pelmora;

namespace {

// The flag belongs to the caller because progress keeps only a pointer to it; a test can read it
// after the call and pass the same flag in again with a second row.
void packInto(const std::vector<uint8_t>& row, TIEStream& out, bool& aborting)
{
    TProgressRec progress;
    progress.Aborting = &aborting;
    packBitsEncodeRow(row.data(), static_cast<int>(row.size()), out, progress);
}

std::vector<uint8_t> packRow(const std::vector<uint8_t>& row)
{
    TIEMemoryStream out;
    bool aborting = false;
    packInto(row, out, aborting);
    EXPECT_FALSE(aborting);
    return out.takeBuffer();
}

// Counts up from `first` and wraps at 256, so neighbours always differ and no run can form inside
// the result.
std::vector<uint8_t> sequence(size_t count, uint8_t first)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> result;
    for (const auto& part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

} // namespace

TEST(PackBitsEncoder, KnownRows)
{
    const uint8_t A = 'A';
    const uint8_t B = 'B';
    const uint8_t C = 'C';
    const std::vector<uint8_t> distinct = sequence(129, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> row;
        std::vector<uint8_t> packed;
    };
    // A header n from 0 to 127 announces n + 1 literal bytes, a negative one 1 - n copies of the
    // byte after it. 0xFD is -3, thus four times A; 0x81 is -127, thus 128 copies, the longest
    // run, so 130 equal bytes leave two over for a literal.
    const Case cases[] = {
        {"run then literal", {A, A, A, A, B, C}, {0xFD, A, 0x01, B, C}},
        {"a pair stays literal", {A, A, B}, {0x02, A, A, B}},
        {"130 equal bytes", std::vector<uint8_t>(130, A), {0x81, A, 0x01, A, A}},
        {"128 equal bytes", std::vector<uint8_t>(128, A), {0x81, A}},
        {"129 distinct bytes", distinct, join({{0x7F}, sequence(128, 0), {0x00, 128}})},
        {"a triple inside a literal", {B, A, A, A, C}, {0x04, B, A, A, A, C}},
        {"literal, run, literal", {B, A, A, A, A, A, C}, {0x00, B, 0xFC, A, 0x00, C}},
        {"one byte", {A}, {0x00, A}},
        {"empty row", {}, {}},
        // 127 literals then a pair: the pair fills the sequence to 128, then a new one starts.
        {"literal limit across a pair", join({sequence(127, 0), {A, A, B}}),
            join({{0x7F}, sequence(127, 0), {A}, {0x01, A, B}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packRow(c.row), c.packed) << c.name;
}

TEST(PackBitsEncoder, RowsDecodeInLibtiffAndNeverUseHeader128)
{
    auto layout = test::TiffStripLayout::eightBit(601, 40, 3, COMPRESSION_PACKBITS);
    // 40 rows at 16 to a strip make strips of 16, 16 and 8 rows, so a short last strip is covered
    // too.
    layout.rowsPerStrip = 16;
    const std::vector<uint8_t> image = test::variedBytes(layout.rowBytes() * layout.height, 9);
    std::vector<std::vector<uint8_t>> strips;
    for (uint32_t y = 0; y < layout.height; ++y) {
        if (y % layout.rowsPerStrip == 0)
            strips.emplace_back();
        const auto begin = image.begin() + static_cast<long>(y * layout.rowBytes());
        const std::vector<uint8_t> packed
            = packRow(std::vector<uint8_t>(begin, begin + static_cast<long>(layout.rowBytes())));
        // Walk the headers: -128 would be a no-op a careless decoder mistakes for a run.
        for (size_t i = 0; i < packed.size();) {
            const auto header = static_cast<int8_t>(packed[i]);
            ASSERT_NE(header, -128);
            // A literal sequence takes its header and header + 1 bytes, a run always two: header 1
            // moves i by 3, header -3 by 2.
            i += header >= 0 ? 2 + static_cast<size_t>(header) : 2;
        }
        strips.back().insert(strips.back().end(), packed.begin(), packed.end());
    }
    const test::LibtiffDecoded decoded = test::decodeWithLibtiff(layout, strips);
    ASSERT_EQ(decoded.error, "");
    EXPECT_TRUE(decoded.rows == image);
}

TEST(PackBitsEncoder, ShortWriteRaisesTheAbortFlag)
{
    const std::vector<uint8_t> row = test::variedBytes(40000, 2);
    test::LimitedStream out(1000);
    bool aborting = false;
    packInto(row, out, aborting);
    EXPECT_TRUE(aborting);
    EXPECT_EQ(out.written(), 1000u);
    packInto(row, out, aborting); // a later row on the full stream is harmless
    EXPECT_TRUE(aborting);
}
