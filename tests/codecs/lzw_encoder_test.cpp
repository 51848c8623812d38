#include "codecs/tiff_lzw_encoder.h"

#include "core/pelmora_error.h"
#include "tests/support/limited_stream.h"
#include "tests/support/tiff_strip_wrapper.h"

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

// Codes the image row by row into the layout's strips.
std::vector<std::vector<uint8_t>> lzwStrips(
    const test::TiffStripLayout& layout, const std::vector<uint8_t>& image)
{
    std::vector<std::vector<uint8_t>> strips;
    for (uint32_t first = 0; first < layout.height; first += layout.stripRows()) {
        std::vector<std::vector<uint8_t>> rows;
        for (uint32_t y = first; y < std::min(layout.height, first + layout.stripRows()); ++y) {
            const auto row = image.begin() + static_cast<long>(y * layout.rowBytes());
            rows.emplace_back(row, row + static_cast<long>(layout.rowBytes()));
        }
        strips.push_back(lzwStrip(rows));
    }
    return strips;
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

// The dictionary walk for byte-identical strips written out plainly, one bit at a time, as
// the judge of the optimised coder. Counts the key-0 strings that probing overwrote, so that
// a test can make sure it met that case.
std::vector<uint8_t> plainLzw(const std::vector<uint8_t>& data, int& keyZeroLost)
{
    constexpr int size = 5003;
    std::vector<int> keys(size, -1);
    std::vector<int> codes(size, 0);
    std::vector<bool> bits;
    int width = 9;
    int next = 258;
    bool reset = false;
    auto put = [&](int code) {
        for (int bit = width - 1; bit >= 0; --bit)
            bits.push_back(((code >> bit) & 1) != 0);
        if (reset) {
            reset = false;
            width = 9;
        } else if (next >= (1 << width) - 1 && width < 12) {
            ++width;
        }
    };
    put(256);
    int prefix = data.at(0);
    for (size_t pos = 1; pos < data.size(); ++pos) {
        const int c = data[pos];
        const int key = c * 4096 + prefix;
        int i = (c * 16) ^ prefix;
        bool found = keys[i] == key;
        if (!found && keys[i] >= 0) {
            const int step = i == 0 ? 1 : size - i;
            do {
                i = (i - step + size) % size;
                found = keys[i] == key;
            } while (!found && keys[i] > 0);
        }
        if (found) {
            prefix = codes[i];
            continue;
        }
        put(prefix);
        prefix = c;
        if (next < 4094) {
            keyZeroLost += keys[i] == 0 ? 1 : 0;
            keys[i] = key;
            codes[i] = next++;
        } else {
            std::fill(keys.begin(), keys.end(), -1);
            next = 258;
            reset = true;
            put(256);
        }
    }
    put(prefix);
    put(257);
    std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        bytes[i / 8] |= static_cast<uint8_t>(bits[i] ? 0x80 >> (i % 8) : 0);
    return bytes;
}

} // namespace

TEST(LzwEncoder, StripsAreByteIdenticalToThePlainDictionaryWalk)
{
    // Few distinct bytes, zeros most of all: strings collide on slot 0 and key-0 strings get
    // displaced and overwritten, the case that decides byte identity.
    std::mt19937 random(12);
    const uint8_t alphabet[] = {0, 0, 0, 0, 1, 16, 32, 48, 7, 255};
    for (size_t length : {1u, 2u, 9u, 300000u}) {
        std::vector<uint8_t> data(length);
        for (auto& byte : data)
            byte = alphabet[random() % std::size(alphabet)];
        int lost = 0;
        EXPECT_EQ(lzwStrip({data}), plainLzw(data, lost)) << length;
        if (length == 300000u) {
            EXPECT_GT(lost, 0);
        }
    }
    const std::vector<uint8_t> varied = test::variedBytes(200000, 13);
    int lost = 0;
    EXPECT_EQ(lzwStrip({varied}), plainLzw(varied, lost));
}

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
    auto layout = test::TiffStripLayout::eightBit(1000, 300, 1, COMPRESSION_LZW);
    layout.rowsPerStrip = 120;
    const std::vector<uint8_t> image = test::variedBytes(300000, 7);
    const auto strips = lzwStrips(layout, image);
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
    const auto layout = test::TiffStripLayout::eightBit(333, 64, 3, COMPRESSION_LZW);
    std::mt19937 random(5);
    std::vector<uint8_t> image(layout.rowBytes() * layout.height);
    for (size_t i = 0; i < image.size(); ++i) {
        const size_t x = i % layout.rowBytes();
        const uint8_t values[4] = {0xFF, static_cast<uint8_t>(x),
            static_cast<uint8_t>(x % 2 ? 0x55 : 0xAA), static_cast<uint8_t>(random())};
        image[i] = values[i / layout.rowBytes() % 4];
    }
    const test::LibtiffDecoded decoded = test::decodeWithLibtiff(layout, lzwStrips(layout, image));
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
