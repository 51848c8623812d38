// Quarter turns and mirrors against a pixel-by-pixel reference, for every layout.
#include "core/bitmap_transform.h"
#include "core/ie_bitmap.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pelmora;

namespace {

// A bitmap whose every pixel differs from its neighbours (as far as the layout allows).
TIEBitmap patterned(int w, int h, TIEPixelFormat format)
{
    TIEBitmap b(w, h, format);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.ScanLine(y);
        // Counts the bytes that hold pixels and leaves out the row padding. A 70-pixel row takes 9
        // bytes at one bit per pixel and 210 at 24 bits.
        const size_t bytes = format == TIEPixelFormat::ie1g
            ? (static_cast<size_t>(w) + 7) / 8
            : static_cast<size_t>(w) * b.BitCount() / 8;
        for (size_t i = 0; i < bytes; ++i)
            row[i] = static_cast<uint8_t>(i * 37 + y * 101 + 11);
        // At width 70 the last byte holds 6 pixels, so the mask is 0xFF shifted by 2, that is
        // 0xFC. The leftmost pixel sits in the highest bit.
        if (format == TIEPixelFormat::ie1g && w % 8 != 0)
            row[bytes - 1]
                &= static_cast<uint8_t>(0xFF << (8 - w % 8)); // bits past the width stay 0
    }
    // Red equals the index, so no two entries are alike and a wrong index always shows as a wrong
    // colour.
    if (format == TIEPixelFormat::ie8p)
        for (int i = 0; i < 256; ++i)
            b.Palette().push_back(CreateRGB(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)));
    return b;
}

// Checks every pixel of `out` against `in` through a coordinate map (out x, y -> in x, y).
void expectMapped(const TIEBitmap& in, const TIEBitmap& out,
    const std::function<std::pair<int, int>(int, int)>& map)
{
    // Walks the output and asks where each pixel came from, so no output pixel goes unchecked. The
    // ASSERT leaves only this helper at the first wrong pixel; the calling test goes on with its
    // next transform.
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x) {
            auto [sx, sy] = map(x, y);
            ASSERT_EQ(out.GetPixelRGB(x, y), in.GetPixelRGB(sx, sy)) << "at " << x << "," << y;
        }
}

class EveryLayout : public ::testing::TestWithParam<TIEPixelFormat> { };

TEST_P(EveryLayout, TurnsAndMirrorsMovePixelsExactly)
{
    const int w = 70, h = 37; // not multiples of the block size, odd bit widths
    const TIEBitmap in = patterned(w, h, GetParam());

    TIEBitmap ccw = in;
    RotateQuarter(ccw, 1);
    ASSERT_EQ(ccw.Width(), h);
    ASSERT_EQ(ccw.Height(), w);
    // Positive counts turn counter-clockwise: the new top-left pixel (0, 0) comes from (69, 0),
    // the old top-right.
    expectMapped(in, ccw, [&](int x, int y) { return std::pair {w - 1 - y, x}; });

    TIEBitmap cw = in;
    RotateQuarter(cw, -1);
    // Here (0, 0) comes from (0, 36), the old bottom-left.
    expectMapped(in, cw, [&](int x, int y) { return std::pair {y, h - 1 - x}; });

    TIEBitmap half = in;
    RotateQuarter(half, 2);
    expectMapped(in, half, [&](int x, int y) { return std::pair {w - 1 - x, h - 1 - y}; });

    TIEBitmap flippedH = in;
    FlipHorizontal(flippedH);
    expectMapped(in, flippedH, [&](int x, int y) { return std::pair {w - 1 - x, y}; });

    TIEBitmap flippedV = in;
    FlipVertical(flippedV);
    expectMapped(in, flippedV, [&](int x, int y) { return std::pair {x, h - 1 - y}; });

    TIEBitmap full = in;
    // Counts past a half turn are allowed. Four quarters change nothing, and -3 followed by 3
    // cancel out, so the content must equal the input.
    RotateQuarter(full, 4);
    RotateQuarter(full, -3);
    RotateQuarter(full, 3);
    EXPECT_TRUE(full.SameContent(in));
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayout,
    ::testing::Values(TIEPixelFormat::ie1g, TIEPixelFormat::ie8p, TIEPixelFormat::ie8g,
        TIEPixelFormat::ie16g, TIEPixelFormat::ie24RGB, TIEPixelFormat::ieCMYK,
        TIEPixelFormat::ie48RGB));

TEST(BitmapTransform, ClockwiseTurnReadsTheFirstColumnBottomToTop)
{
    TIEBitmap b(4, 2, TIEPixelFormat::ie24RGB);
    // Each colour records where its pixel started, x in red and y in green, so the checks below
    // can read the source position directly.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            b.SetPixelRGB(x, y, CreateRGB(uint8_t(x), uint8_t(y), 0));
    RotateQuarter(b, -1);
    ASSERT_EQ(b.Width(), 2);
    ASSERT_EQ(b.Height(), 4);
    EXPECT_EQ(b.GetPixelRGB(0, 0), CreateRGB(0, 1, 0));
    EXPECT_EQ(b.GetPixelRGB(1, 0), CreateRGB(0, 0, 0));
}

TEST(BitmapTransform, AlphaMovesWithThePixels)
{
    TIEBitmap b = patterned(5, 3, TIEPixelFormat::ie24RGB);
    // The 5 by 3 bitmap has no alpha until AlphaChannel() is called here.
    b.AlphaChannel().ScanLine(0)[4] = 7; // top-right
    RotateQuarter(b, 1);                 // top-right goes to top-left
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(b.AlphaChannel().Width(), 3);
    // The turned bitmap is 3 wide and 5 high, so after the flip the marked value moves from row 0
    // to row 4.
    EXPECT_EQ(b.AlphaChannel().ScanLine(0)[0], 7);
    FlipVertical(b);
    EXPECT_EQ(b.AlphaChannel().ScanLine(4)[0], 7);
}

} // namespace
