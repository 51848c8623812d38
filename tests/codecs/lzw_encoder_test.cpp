#include "tiff_lzw_encoder.h"

#include "limited_stream.h"
#include "pelmora_error.h"
#include "tiff_strip_wrapper.h"

#include <gtest/gtest.h>

#include <random>

using namespace pelmora;

namespace {

// Codes the rows as one strip (an empty row still passes a pointer: null ends the strip).
std::vector<uint8_t> lzwStrip(const std::vector<std::vector<uint8_t>>& rows)
{
    TIEMemoryStream out;
    void* state = nullptr;
    const uint8_t none = 0;
    for (const auto& row : rows)
        TIFFLZWCompress(
            row.empty() ? &none : row.data(), static_cast<int>(row.size()), &out, &state);
    TIFFLZWCompress(nullptr, 0, &out, &state);
    EXPECT_EQ(state, nullptr);
    return out.takeBuffer();
}

// Walks the codes of a strip the way a TIFF decoder sizes them (the width grows one code
// early) without rebuilding strings: answers the widest code and the Clear codes after the
// first, and checks each code refers to an existing entry.
struct CodeWalk {
    int widest = 0;
    int laterClears = 0;
    bool ended = false;
    bool valid = true;
};

CodeWalk walkCodes(const std::vector<uint8_t>& data)
{
    CodeWalk walk;
    size_t bitPos = 0;
    int width = 9;
    int written = -1; // codes since the last Clear; -1 before the first Clear
    auto read = [&](int bits) {
        int code = 0;
        for (int i = 0; i < bits; ++i, ++bitPos)
            code = (code << 1) | ((data[bitPos / 8] >> (7 - bitPos % 8)) & 1);
        return code;
    };
    while (bitPos + static_cast<size_t>(width) <= data.size() * 8) {
        const int code = read(width);
        walk.widest = std::max(walk.widest, width);
        if (code == 256) {
            walk.laterClears += written >= 0 ? 1 : 0;
            written = 0;
            width = 9;
            continue;
        }
        if (code == 257) {
            walk.ended = true;
            break;
        }
        // Entries exist up to 257 + written; the code just being defined may also be used.
        walk.valid = walk.valid && written >= 0 && code <= 258 + written;
        if (258 + written >= (1 << width) - 1 && width < 12)
            ++width;
        ++written;
    }
    return walk;
}

} // namespace

TEST(LzwEncoder, EightZeroBytesGiveTheKnownCodes)
{
    // Codes 256, 0, 258, 259, 258, 257 at nine bits each; rows of a strip are one input.
    const std::vector<uint8_t> expected = {0x80, 0x00, 0x20, 0x50, 0x38, 0x14, 0x04};
    EXPECT_EQ(lzwStrip({std::vector<uint8_t>(8, 0)}), expected);
    EXPECT_EQ(lzwStrip({{0, 0, 0}, {}, {0, 0, 0, 0, 0}}), expected);
}

TEST(LzwEncoder, EmptyStripsAndLoneEndCalls)
{
    // A strip of empty rows is just Clear and end-of-information; an end call without a strip
    // writes nothing.
    EXPECT_EQ(lzwStrip({{}}), (std::vector<uint8_t> {0x80, 0x40, 0x40}));
    TIEMemoryStream out;
    void* state = nullptr;
    TIFFLZWCompress(nullptr, 0, &out, &state);
    EXPECT_EQ(out.size(), 0u);
    EXPECT_THROW(TIFFLZWCompress(nullptr, 0, &out, nullptr), PelmoraError);
}

TEST(LzwEncoder, LongVariedStripReachesTwelveBitsClearsAndDecodesInLibtiff)
{
    // 300 000 bytes as 300 rows of 1000 grey pixels, in strips of 120 rows.
    const std::vector<uint8_t> image = test::variedBytes(300000, 7);
    test::TiffStripLayout layout;
    layout.width = 1000;
    layout.height = 300;
    layout.rowsPerStrip = 120;
    layout.compression = COMPRESSION_LZW;
    std::vector<std::vector<uint8_t>> strips;
    for (uint32_t first = 0; first < layout.height; first += layout.rowsPerStrip) {
        std::vector<std::vector<uint8_t>> rows;
        for (uint32_t y = first; y < std::min(layout.height, first + layout.rowsPerStrip); ++y)
            rows.emplace_back(image.begin() + y * 1000, image.begin() + (y + 1) * 1000);
        strips.push_back(lzwStrip(rows));
    }
    const CodeWalk walk = walkCodes(strips[0]);
    EXPECT_TRUE(walk.ended);
    EXPECT_TRUE(walk.valid);
    EXPECT_EQ(walk.widest, 12);
    EXPECT_GT(walk.laterClears, 0);

    const test::LibtiffDecoded decoded = test::decodeWithLibtiff(layout, strips);
    ASSERT_EQ(decoded.error, "");
    EXPECT_TRUE(decoded.rows == image);
}

TEST(LzwEncoder, RowSplitDoesNotChangeTheStrip)
{
    const std::vector<uint8_t> data = test::variedBytes(50000, 11);
    std::mt19937 random(3);
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t pos = 0; pos < data.size();) {
        const size_t length = std::min<size_t>(data.size() - pos, random() % 700);
        pieces.emplace_back(
            data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + length));
        pos += length;
    }
    EXPECT_EQ(lzwStrip(pieces), lzwStrip({data}));
}

TEST(LzwEncoder, StructuredRowsDecodeInLibtiff)
{
    // RGB rows: constant, a ramp, a two-value pattern, noise; the width is odd.
    test::TiffStripLayout layout;
    layout.width = 333;
    layout.height = 64;
    layout.samplesPerPixel = 3;
    layout.photometric = PHOTOMETRIC_RGB;
    layout.compression = COMPRESSION_LZW;
    std::mt19937 random(5);
    std::vector<uint8_t> image;
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < layout.height; ++y) {
        std::vector<uint8_t> row(layout.rowBytes());
        for (size_t x = 0; x < row.size(); ++x) {
            const uint8_t values[4] = {0xFF, static_cast<uint8_t>(x),
                static_cast<uint8_t>(x % 2 ? 0x55 : 0xAA), static_cast<uint8_t>(random())};
            row[x] = values[y % 4];
        }
        image.insert(image.end(), row.begin(), row.end());
        rows.push_back(row);
    }
    const test::LibtiffDecoded decoded = test::decodeWithLibtiff(layout, {lzwStrip(rows)});
    ASSERT_EQ(decoded.error, "");
    EXPECT_TRUE(decoded.rows == image);
}

TEST(LzwEncoder, ShortWriteThrowsAndReleasesTheState)
{
    const std::vector<uint8_t> data = test::variedBytes(20000, 1);
    test::LimitedStream out(100);
    void* state = nullptr;
    try {
        TIFFLZWCompress(data.data(), static_cast<int>(data.size()), &out, &state);
        TIFFLZWCompress(nullptr, 0, &out, &state);
        FAIL() << "a refused write went unnoticed";
    } catch (const PelmoraError& error) {
        EXPECT_EQ(error.code(), ErrorCode::Io);
    }
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(out.written(), 100u);
}
