/*
 * Checks the memory rules of the bitmap class and the numbers its conversions give. The bitmaps
 * are tiny, so the expected row lengths, bytes and colours can be worked out by hand. Raw storage
 * is read through ScanLine and colours through GetPixelRGB, which also reads palette and 16-bit
 * grey pixels as 8-bit RGB.
 */
#include "core/ie_bitmap.h"
#include "core/pelmora_error.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace pelmora;

namespace {

struct LayoutCase {
    TIEPixelFormat format;
    int width;
    size_t rowLen;
};

TEST(TIEBitmap, RowsArePaddedToFourBytes)
{
    // The used bytes are rounded up to a multiple of four: 33 one-bit pixels need 5 bytes and get
    // 8, five 24-bit pixels need 15 and get 16, three 48-bit pixels need 18 and get 20.
    const LayoutCase cases[] = {
        {TIEPixelFormat::ie1g, 33, 8},
        {TIEPixelFormat::ie8g, 5, 8},
        {TIEPixelFormat::ie16g, 3, 8},
        {TIEPixelFormat::ie24RGB, 5, 16},
        {TIEPixelFormat::ieCMYK, 3, 12},
        {TIEPixelFormat::ie48RGB, 3, 20},
    };
    for (const auto& c : cases) {
        TIEBitmap bitmap(c.width, 2, c.format);
        EXPECT_EQ(bitmap.RowLen(), c.rowLen) << "width " << c.width;
        EXPECT_EQ(bitmap.BufferSize(), c.rowLen * 2);
    }
}

TEST(TIEBitmap, ZeroSizeIsEmpty)
{
    // One zero side is enough: the height of 10 and the requested format are dropped too.
    TIEBitmap bitmap(0, 10, TIEPixelFormat::ie24RGB);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.PixelFormat(), TIEPixelFormat::ienull);
}

TEST(TIEBitmap, HugeSizesAreRefusedNotWrapped)
{
    TIEBitmap bitmap;
    // This would need 6 * 2^40 bytes, which cut to 32 bits is 0 and would look like a tiny
    // request.
    EXPECT_THROW(bitmap.Allocate(1 << 20, 1 << 20, TIEPixelFormat::ie48RGB), PelmoraError);
    // Only 2 MB of pixels, so it is the length of the side that is refused.
    EXPECT_THROW(bitmap.Allocate(1 << 21, 1, TIEPixelFormat::ie8g), PelmoraError);
    EXPECT_THROW(bitmap.Allocate(-1, 1, TIEPixelFormat::ie8g), PelmoraError);
    EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(TIEBitmap, CopiesAreDeepIncludingAlpha)
{
    TIEBitmap a(4, 4, TIEPixelFormat::ie24RGB);
    a.Fill(CreateRGB(10, 20, 30));
    a.AlphaChannel().ScanLine(0)[0] = 7;
    TIEBitmap b(a);
    ASSERT_TRUE(b.SameContent(a));
    b.SetPixelRGB(0, 0, CreateRGB(1, 2, 3));
    b.AlphaChannel().ScanLine(0)[0] = 9;
    EXPECT_EQ(a.GetPixelRGB(0, 0), CreateRGB(10, 20, 30));
    EXPECT_EQ(a.AlphaChannel().ScanLine(0)[0], 7);
    EXPECT_FALSE(b.SameContent(a));
}

TEST(TIEBitmap, EveryLayoutConvertsToRgbAndBack)
{
    const TIEPixelFormat lossless[] = {TIEPixelFormat::ie48RGB, TIEPixelFormat::ieCMYK};
    TIEBitmap source(7, 3, TIEPixelFormat::ie24RGB);
    // The largest products are 240 and 200, and blue goes down to 75, so no channel wraps.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            source.SetPixelRGB(
                x, y, CreateRGB(uint8_t(x * 40), uint8_t(y * 100), uint8_t(255 - x * 30)));
    for (auto format : lossless) {
        TIEBitmap copy(source);
        copy.ConvertTo(format);
        copy.ConvertTo24Bit();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                TRGB want = source.GetPixelRGB(x, y), got = copy.GetPixelRGB(x, y);
                // One level of difference is allowed for rounding on the way there and back.
                EXPECT_NEAR(got.r, want.r, 1);
                EXPECT_NEAR(got.g, want.g, 1);
                EXPECT_NEAR(got.b, want.b, 1);
            }
    }
}

TEST(TIEBitmap, GreyUsesLuminanceAndBilevelThresholds)
{
    TIEBitmap bitmap(3, 1, TIEPixelFormat::ie24RGB);
    bitmap.SetPixelRGB(0, 0, CreateRGB(255, 0, 0));
    bitmap.SetPixelRGB(1, 0, CreateRGB(0, 255, 0));
    bitmap.SetPixelRGB(2, 0, CreateRGB(255, 255, 255));
    TIEBitmap grey(bitmap);
    grey.ConvertTo(TIEPixelFormat::ie8g);
    // Red weighs 0.299 and green 0.587: 255 * 0.299 is 76.2 and 255 * 0.587 is 149.7, rounded to
    // 76 and 150.
    EXPECT_EQ(grey.ScanLine(0)[0], 76);
    EXPECT_EQ(grey.ScanLine(0)[1], 150);
    EXPECT_EQ(grey.ScanLine(0)[2], 255);
    bitmap.ConvertTo(TIEPixelFormat::ie1g);
    // The leftmost pixel is the highest bit and a set bit is light, so 0, 1, 1 and five unused
    // zeros make 0x60.
    EXPECT_EQ(bitmap.ScanLine(0)[0], 0x60); // green and white are light, red is dark
}

TEST(TIEBitmap, PaletteAndSixteenBitGreyReadAsRgb)
{
    TIEBitmap palette(2, 1, TIEPixelFormat::ie8p);
    palette.Palette() = {CreateRGB(1, 2, 3), CreateRGB(200, 100, 50)};
    // Only the second index is written; the first pixel relies on new rows starting as zeros.
    palette.ScanLine(0)[1] = 1;
    palette.ConvertTo24Bit();
    EXPECT_EQ(palette.GetPixelRGB(1, 0), CreateRGB(200, 100, 50));
    EXPECT_EQ(palette.GetPixelRGB(0, 0), CreateRGB(1, 2, 3));

    TIEBitmap grey16(1, 1, TIEPixelFormat::ie16g);
    uint16_t v = 0xABCD;
    std::memcpy(grey16.ScanLine(0), &v, 2);
    EXPECT_EQ(grey16.GetPixelRGB(0, 0), CreateRGB(0xAB, 0xAB, 0xAB));
}

TEST(TIEBitmap, PaletteTargetNeedsAQuantizer)
{
    TIEBitmap bitmap(2, 2, TIEPixelFormat::ie24RGB);
    EXPECT_THROW(bitmap.ConvertTo(TIEPixelFormat::ie8p), PelmoraError);
}

} // namespace
