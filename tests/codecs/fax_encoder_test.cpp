/*
 * Builds small black and white images, codes them with the CCITT fax routines for TIFF compression
 * 2, 3 and 4, and checks the resulting strips. Most tests go through encode(), which feeds a strip
 * row by row, closes it with a null row and carries one state object on to the next strip. The
 * strips are then compared with bit strings written out by hand, with strips from a related image,
 * or with the pixels libtiff decodes from them. Separate tests cover rejected widths, a stream
 * that fills up and the code tables themselves.
 */
#include "codecs/fax_encoder.h"

#include "codecs/fax_code_tables.h"
#include "core/pelmora_error.h"
#include "tests/support/limited_stream.h"
#include "tests/support/tiff_strip_wrapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace pelmora;

namespace {

// A 1-bit image as the encoders take it: most significant bit first, 1 = black.
struct Bilevel {
    // Must be set before the first addRow(), which sizes the row from it.
    int width = 0;
    std::vector<std::vector<uint8_t>> rows;

    // Rounds up to whole bytes: a width of 61 takes 8 bytes and leaves 3 spare bits at the end of
    // the row.
    size_t rowBytes() const { return (static_cast<size_t>(width) + 7) / 8; }
    // The new row is all white. The returned reference holds only until the next addRow(), which
    // may move the rows.
    std::vector<uint8_t>& addRow()
    {
        rows.emplace_back(rowBytes(), 0);
        return rows.back();
    }
    // Blackens the pixels from `from` up to but not including `to`; an empty range paints nothing.
    // Pixel 10 is bit 0x20 of byte 1. `to` must stay within the row, as nothing is checked here.
    static void paint(std::vector<uint8_t>& row, int from, int to)
    {
        for (int x = from; x < to; ++x)
            row[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    // Rows are joined with their spare bits, so an image compared with decoded data must keep
    // those bits zero.
    std::vector<uint8_t> joined() const
    {
        std::vector<uint8_t> all;
        for (const auto& row : rows)
            all.insert(all.end(), row.begin(), row.end());
        return all;
    }
};

enum class Scheme { Huffman, G3, G32D, G4 };

struct SchemeInfo {
    const char* name;
    uint16_t compression;
    // Bit 0 of the T4Options field marks two-dimensional coding in compression 3. The other
    // compressions do not use that field and pass -1.
    int t4Options;
};

SchemeInfo info(Scheme scheme)
{
    switch (scheme) {
    case Scheme::Huffman:
        return {"compression 2", COMPRESSION_CCITTRLE, -1};
    case Scheme::G3:
        return {"compression 3 one-dimensional", COMPRESSION_CCITTFAX3, 0};
    case Scheme::G32D:
        return {"compression 3 two-dimensional", COMPRESSION_CCITTFAX3, 1};
    case Scheme::G4:
        break;
    }
    return {"compression 4", COMPRESSION_CCITTFAX4, -1};
}

constexpr Scheme kSchemes[] = {Scheme::Huffman, Scheme::G3, Scheme::G32D, Scheme::G4};

// One call of the scheme's routine; a null row ends the strip.
void putLine(Scheme scheme, const uint8_t* row, int width, TIEStream& out, int fillOrder,
    TProgressRec& progress, CCITTStripState& state)
{
    // Compression 2 takes no state because each of its rows starts on a byte and is coded alone.
    // In the others a row can begin in the middle of a byte, and the two-dimensional ones also
    // code against the row above.
    switch (scheme) {
    case Scheme::Huffman:
        CCITTHuffmanPutLine(row, width, out, fillOrder, progress);
        break;
    case Scheme::G3:
        CCITTHuffmanPutLineG3(row, width, out, fillOrder, progress, state);
        break;
    case Scheme::G32D:
        CCITTHuffmanPutLineG32D(row, width, out, fillOrder, progress, state);
        break;
    case Scheme::G4:
        CCITTHuffmanPutLineG4(row, width, out, fillOrder, progress, state);
        break;
    }
}

// Codes the image in strips of `rowsPerStrip` rows with one state object reused throughout,
// as the TIFF writer does.
std::vector<std::vector<uint8_t>> encode(
    Scheme scheme, const Bilevel& image, int fillOrder, size_t rowsPerStrip)
{
    std::vector<std::vector<uint8_t>> strips;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    // Declared outside the loop on purpose: the null row has to leave the state ready for a new
    // strip, and a fresh object per strip would hide a failure to do so.
    CCITTStripState state;
    for (size_t first = 0; first < image.rows.size(); first += rowsPerStrip) {
        TIEMemoryStream out;
        for (size_t y = first; y < std::min(image.rows.size(), first + rowsPerStrip); ++y)
            putLine(scheme, image.rows[y].data(), image.width, out, fillOrder, progress, state);
        putLine(scheme, nullptr, image.width, out, fillOrder, progress, state);
        strips.push_back(out.takeBuffer());
    }
    EXPECT_FALSE(aborting);
    return strips;
}

// Bits written as text ("0011...") to bytes, zero padded.
std::vector<uint8_t> bitBytes(const std::string& bits)
{
    std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return bytes;
}

void expectLibtiffDecodes(Scheme scheme, const Bilevel& image, int fillOrder, size_t rowsPerStrip)
{
    const SchemeInfo scheme_ = info(scheme);
    test::TiffStripLayout layout;
    layout.width = static_cast<uint32_t>(image.width);
    layout.height = static_cast<uint32_t>(image.rows.size());
    layout.rowsPerStrip = static_cast<uint32_t>(rowsPerStrip);
    layout.bitsPerSample = 1;
    // With this photometric value 0 is white, as in Bilevel, so the decoded rows can be compared
    // without inverting them.
    layout.photometric = PHOTOMETRIC_MINISWHITE;
    layout.compression = scheme_.compression;
    layout.fillOrder = static_cast<uint16_t>(fillOrder);
    layout.t4Options = scheme_.t4Options;
    const test::LibtiffDecoded decoded
        = test::decodeWithLibtiff(layout, encode(scheme, image, fillOrder, rowsPerStrip));
    // A fatal failure leaves only this helper; the calling test goes on with its next scheme.
    ASSERT_EQ(decoded.error, "") << scheme_.name << ", fill order " << fillOrder;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both images byte by byte.
    EXPECT_TRUE(decoded.rows == image.joined()) << scheme_.name << ", fill order " << fillOrder;
}

// The same seed gives the same image on every platform, because the output of std::mt19937 is
// fixed by the standard.
Bilevel noise(int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    Bilevel image {width, {}};
    for (int y = 0; y < height; ++y) {
        auto& row = image.addRow();
        for (auto& byte : row)
            byte = static_cast<uint8_t>(random());
        // Clears the spare bits, which the comparison with libtiff's output needs. For width 1001
        // the remainder is 1, and 0xFF00 >> 1 leaves 0x80 in the low byte, which keeps just the
        // one real pixel.
        if (width % 8 != 0)
            row.back() &= static_cast<uint8_t>(0xFF00 >> (width % 8));
    }
    return image;
}

// Like a scanned page: text-like strokes whose edges move a little from row to row, so the
// two-dimensional codings use all their modes, with blank lines between.
Bilevel document(int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    Bilevel image {width, {}};
    std::vector<std::pair<int, int>> strokes;
    for (int y = 0; y < height; ++y) {
        auto& row = image.addRow();
        // Each band of 24 rows gets new strokes: 16 rows are drawn and 8 stay blank.
        if (y % 24 == 0) {
            strokes.clear();
            for (int x = static_cast<int>(random() % 40); x < width;
                 x += 2 + static_cast<int>(random() % 30))
                strokes.emplace_back(x, 1 + static_cast<int>(random() % 6));
        }
        if (y % 24 >= 16)
            continue; // the space between lines of text
        // Strokes are changed in place, so their drift adds up down the band. A left edge moves by
        // at most 2 pixels and a right edge by at most 3, which is as far as the vertical modes
        // reach; new strokes and blank rows call for the other modes.
        for (auto& [x, length] : strokes) {
            x = std::clamp(x + static_cast<int>(random() % 5) - 2, 0, width - 1);
            length = std::clamp(length + static_cast<int>(random() % 3) - 1, 1, 8);
            // The clamp above keeps x inside the row, and the minimum cuts off a stroke that would
            // run past its end.
            Bilevel::paint(row, x, std::min(width, x + length));
        }
    }
    return image;
}

Bilevel uniform(int width, int height, bool black)
{
    Bilevel image {width, {}};
    for (int y = 0; y < height; ++y)
        Bilevel::paint(image.addRow(), 0, black ? width : 0);
    return image;
}

// Alternating pixels, shifted by one on every other row.
Bilevel checkerboard(int width, int height)
{
    Bilevel image {width, {}};
    for (int y = 0; y < height; ++y) {
        auto& row = image.addRow();
        for (int x = y % 2; x < width; x += 2)
            Bilevel::paint(row, x, x + 1);
    }
    return image;
}

// Runs of every terminating length and of every make-up length up to past 2560, in both
// colours, at the start of a row and after another run.
Bilevel everyRunLength()
{
    Bilevel image {5903, {}}; // the longest run is 64 * 45 + 45
    std::vector<int> lengths;
    for (int n = 0; n < 130; ++n)
        lengths.push_back(n);
    // One length for each multiple of 64 from 128 to 2880, with a remainder that differs each
    // time: 130, 195 and so on up to 2925. From k = 41 on, a run needs a second make-up code after
    // the one for 2560.
    for (int k = 2; k <= 45; ++k)
        lengths.push_back(64 * k + k % 64);
    for (int n : lengths) {
        Bilevel::paint(image.addRow(), n, 2 * n); // white n, black n, white to the end
        Bilevel::paint(image.addRow(), 0, n);     // black n first: the white run of 0 leads
    }
    return image;
}

} // namespace

TEST(FaxEncoder, KnownCodings)
{
    // Eleven zeros and a one. Two of them in a row form the EOFB that ends a compression 4 strip.
    const std::string eol = "000000000001";
    struct Case {
        const char* name;
        Scheme scheme;
        Bilevel image;
        std::string bits;
    };
    // The bits are those up to the last code; bitBytes() fills the final byte with zeros, so the
    // padding of the strip is checked too. Compression 4 of 100 by 3 white pixels gives 3 + 24 =
    // 27 bits, hence 4 bytes.
    const Case cases[] = {
        {"white row of 1728: make-up 1728, terminating 0", Scheme::Huffman, uniform(1728, 1, false),
            "010011011"
            "00110101"},
        {"row starting black: white run 0 first", Scheme::Huffman, uniform(8, 1, true),
            "00110101"
            "000101"},
        {"white run of 3000: make-up 2560, make-up 384, terminating 56", Scheme::Huffman,
            uniform(3000, 1, false),
            "000000011111"
            "00110111"
            "01011001"},
        {"black run of 3000", Scheme::Huffman, uniform(3000, 1, true),
            "00110101"
            "000000011111"
            "000000110100"
            "000000101000"},
        {"each row of compression 2 starts on a byte", Scheme::Huffman, uniform(8, 2, false),
            "10011000"
            "10011"},
        {"compression 3: EOL before each row, EOL at the end", Scheme::G3, uniform(8, 2, false),
            eol + "10011" + eol + "10011" + eol},
        {"compression 3 2D: tag 1 and 1D first, then tag 0 and V0", Scheme::G32D,
            uniform(8, 2, false), eol + "1" + "10011" + eol + "0" + "1" + eol},
        {"compression 4 all white: V0 per row, then EOFB", Scheme::G4, uniform(100, 3, false),
            "111" + eol + eol},
    };
    for (const Case& c : cases) {
        // A strip as high as the image puts all rows into strip 0.
        const auto strips = encode(c.scheme, c.image, 1, c.image.rows.size());
        EXPECT_EQ(strips.at(0), bitBytes(c.bits)) << c.name;
    }
}

TEST(FaxEncoder, FillOrderTwoReversesEveryByte)
{
    const Bilevel image = document(203, 30, 1);
    for (Scheme scheme : kSchemes) {
        auto msbFirst = encode(scheme, image, 1, 11);
        const auto lsbFirst = encode(scheme, image, 2, 11);
        // Reverses the bits of a byte: the product holds five shifted copies, the mask picks each
        // bit once, and the remainder by 1023 adds up the groups of ten bits. For 0x01 only bit 17
        // survives the mask, and 2^17 % 1023 is 128, or 0x80.
        for (auto& strip : msbFirst)
            for (auto& byte : strip)
                byte = static_cast<uint8_t>(((byte * 0x0202020202ULL) & 0x010884422010ULL) % 1023);
        EXPECT_EQ(msbFirst, lsbFirst) << info(scheme).name;
    }
}

TEST(FaxEncoder, LibtiffDecodesEverySchemeAndFillOrder)
{
    // The heights are mostly no multiple of the 7 rows per strip used below, so short last strips
    // are covered as well. A white row of 6000 needs the 2560 make-up code twice, then 832 and 48.
    const std::pair<const char*, Bilevel> images[] = {
        {"noise, width not a multiple of 8", noise(1001, 21, 2)},
        {"document", document(1728, 60, 3)},
        {"all white", uniform(77, 5, false)},
        {"all black", uniform(77, 5, true)},
        {"alternating pixels", checkerboard(77, 6)},
        {"runs over 2560", uniform(6000, 3, false)},
        {"every run length", everyRunLength()},
    };
    for (const auto& [name, image] : images) {
        SCOPED_TRACE(name);
        for (Scheme scheme : kSchemes)
            for (int fillOrder : {1, 2})
                expectLibtiffDecodes(scheme, image, fillOrder, 7);
    }
    // Long runs that change colour deep inside the row, rows of one strip each.
    Bilevel runs {6000, {}};
    // The rows split into white 2600, black 3100, white 300; white 10, black 2580, white 3410; and
    // white 2600, black 3397, white 3. With one row per strip none has a real row above it, so
    // compression 4 codes them against an all-white one.
    Bilevel::paint(runs.addRow(), 2600, 5700);
    Bilevel::paint(runs.addRow(), 10, 2590);
    Bilevel::paint(runs.addRow(), 2600, 5997);
    for (Scheme scheme : kSchemes)
        expectLibtiffDecodes(scheme, runs, 1, 1);
}

TEST(FaxEncoder, NarrowRowsDecodeInLibtiff)
{
    // Noise is the densest coding per pixel; narrow rows leave the least room around it.
    for (int width = 1; width <= 33; ++width) {
        SCOPED_TRACE(width);
        const Bilevel image = noise(width, 6, static_cast<uint32_t>(width));
        for (Scheme scheme : kSchemes)
            expectLibtiffDecodes(scheme, image, 1, 4);
    }
}

TEST(FaxEncoder, EveryStripStartsAfresh)
{
    // Two strips of two-dimensional compression 3 with the same rows: each begins with EOL,
    // tag 1 and a 1D row, and neither depends on the rows or bits before it.
    Bilevel image = document(64, 4, 5);
    // The rows must differ: if row 1 equalled row 0, a reference row left over from the first
    // strip would look the same as the right one and the test would prove less.
    ASSERT_NE(image.rows[0], image.rows[1]);
    image.rows[2] = image.rows[0];
    image.rows[3] = image.rows[1];
    const auto strips = encode(Scheme::G32D, image, 1, 2);
    ASSERT_EQ(strips.size(), 2u);
    const std::vector<uint8_t> start = bitBytes("000000000001100000000000");
    for (const auto& strip : strips) {
        ASSERT_GE(strip.size(), 3u);
        EXPECT_EQ(strip[0], start[0]);
        // The top five bits are the end of the EOL (0001) and the tag 1, together 0x18. The lower
        // three already belong to the first run of the row and are masked out.
        EXPECT_EQ(strip[1] & 0xF8, start[1]);
    }
    EXPECT_EQ(strips[0], strips[1]);
}

TEST(FaxEncoder, BitsAfterTheLastPixelAreIgnored)
{
    const Bilevel clean = document(61, 12, 6);
    Bilevel dirty = clean;
    for (auto& row : dirty.rows)
        row.back() |= 0x07;
    for (Scheme scheme : kSchemes)
        EXPECT_EQ(encode(scheme, clean, 1, 5), encode(scheme, dirty, 1, 5)) << info(scheme).name;
}

TEST(FaxEncoder, BadWidthsAreRejected)
{
    TIEMemoryStream out;
    TProgressRec progress;
    CCITTStripState state;
    // 16 bytes hold 128 pixels, enough for both widths used below.
    const std::vector<uint8_t> row(16, 0);
    EXPECT_THROW(CCITTHuffmanPutLine(row.data(), 0, out, 1, progress), PelmoraError);
    // Sets the width of the strip. The next call passes the same state with another width, which
    // must be refused because rows of one strip are coded against each other.
    CCITTHuffmanPutLineG4(row.data(), 100, out, 1, progress, state);
    EXPECT_THROW(CCITTHuffmanPutLineG4(row.data(), 120, out, 1, progress, state), PelmoraError);
}

TEST(FaxEncoder, ShortWriteRaisesTheAbortFlagAndStaysHarmless)
{
    const Bilevel image = noise(500, 20, 9);
    for (Scheme scheme : kSchemes) {
        test::LimitedStream out(50);
        bool aborting = false;
        TProgressRec progress;
        progress.Aborting = &aborting;
        CCITTStripState state;
        // The loop goes on after the stream is full: the later calls, including the null row, must
        // neither throw nor get further bytes into the stream.
        for (const auto& row : image.rows)
            putLine(scheme, row.data(), image.width, out, 1, progress, state);
        putLine(scheme, nullptr, image.width, out, 1, progress, state);
        EXPECT_TRUE(aborting) << info(scheme).name;
        EXPECT_EQ(out.written(), 50u);
    }
}

TEST(FaxEncoder, CodeTablesArePrefixFree)
{
    // A decoder could not tell two codes apart if one began the other.
    for (const auto* terminating : {&kWhiteTerminating, &kBlackTerminating}) {
        // Each colour is checked on its own, since a decoder knows which colour comes next; white
        // and black may share codes, as they do for 2560. The end-of-line code is added because it
        // can appear where a run code is expected.
        std::vector<FaxCode> codes(terminating->begin(), terminating->end());
        const auto& makeUp = terminating == &kWhiteTerminating ? kWhiteMakeUp : kBlackMakeUp;
        codes.insert(codes.end(), makeUp.begin(), makeUp.end());
        codes.push_back(kEndOfLine);
        for (const FaxCode& a : codes) {
            for (const FaxCode& b : codes) {
                // The addresses skip only a code's comparison with itself, so two equal entries
                // are still caught. Shifting cuts the longer code down to its first bits: 00110101
                // against 10011 becomes 00110, which differs.
                if (&a != &b && a.length <= b.length) {
                    EXPECT_NE(a.bits, b.bits >> (b.length - a.length));
                }
            }
        }
    }
}
