/*
 * Exercises ResampleTriangle through properties a triangle filter must have, so no stored
 * reference pictures are needed. Flat colour has to stay flat in the layouts that flatImages
 * builds, an unchanged size has to return the same pixels, a linear ramp has to stay linear, and
 * detail finer than the output grid has to average out. The last test covers the sizes and inputs
 * that are refused with PelmoraError. The tests share no state, and the random input has a fixed
 * seed, so runs repeat exactly.
 */
#include "core/pelmora_error.h"
#include "core/resample.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace pelmora;

namespace {

// One image of each layout, every pixel of the same colour (as near as the layout allows).
std::vector<std::pair<TIEBitmap, TRGB>> flatImages(int w, int h)
{
    std::vector<std::pair<TIEBitmap, TRGB>> images;
    TIEBitmap rgb(w, h, TIEPixelFormat::ie24RGB);
    rgb.Fill(CreateRGB(200, 100, 50));
    images.emplace_back(rgb, CreateRGB(200, 100, 50));
    for (TIEPixelFormat f : {TIEPixelFormat::ie8g, TIEPixelFormat::ie16g, TIEPixelFormat::ie48RGB,
             TIEPixelFormat::ieCMYK, TIEPixelFormat::ie1g}) {
        TIEBitmap b = rgb;
        b.ConvertTo(f);
        // The expected colour is read back after the conversion, because a grey or one-bit layout
        // cannot hold (200, 100, 50). The resampler is thus judged against what the converted
        // picture really contains.
        TRGB colour = b.GetPixelRGB(0, 0);
        images.emplace_back(std::move(b), colour);
    }
    TIEBitmap pal(w, h, TIEPixelFormat::ie8p);
    // The pixels use index 1, not 0, so a result that lost the indices or the palette would come
    // out with another colour than (10, 20, 30).
    pal.Palette() = {CreateRGB(0, 0, 0), CreateRGB(10, 20, 30)};
    for (int y = 0; y < h; ++y)
        std::fill(pal.ScanLine(y), pal.ScanLine(y) + w, 1);
    images.emplace_back(std::move(pal), CreateRGB(10, 20, 30));
    return images;
}

TEST(ResampleTriangle, FlatImagesStayExactInEveryLayout)
{
    // From 97 x 61 these enlarge both sides, shrink everything into one pixel, and twice enlarge
    // one side while shrinking the other.
    const std::pair<int, int> sizes[] = {{160, 107}, {1, 1}, {300, 9}, {37, 250}};
    for (auto& [image, colour] : flatImages(97, 61)) {
        for (auto [w, h] : sizes) {
            TIEBitmap out = ResampleTriangle(image, w, h);
            ASSERT_EQ(out.Width(), w);
            ASSERT_EQ(out.Height(), h);
            ASSERT_EQ(out.PixelFormat(), TIEPixelFormat::ie24RGB);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(out.GetPixelRGB(x, y), colour)
                        << "format " << static_cast<int>(image.PixelFormat()) << " at " << x << ","
                        << y;
        }
    }
}

TEST(ResampleTriangle, SameSizeIsIdentity)
{
    TIEBitmap image(23, 17, TIEPixelFormat::ie24RGB);
    std::mt19937 rng(7);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width() * 3; ++x)
            image.ScanLine(y)[x] = static_cast<uint8_t>(rng());
    EXPECT_TRUE(ResampleTriangle(image, 23, 17).SameContent(image));
}

// A symmetric filter reproduces a linear ramp: away from the borders every output pixel holds
// the ramp's value at that pixel's centre in source coordinates.
TEST(ResampleTriangle, LinearRampIsReproduced)
{
    struct Case {
        int inSize;
        int outSize;
    };
    const Case cases[] = {{250, 160}, {640, 160}, {100, 37}, {40, 160}, {160, 161}};
    for (const auto& c : cases) {
        for (bool horizontal : {true, false}) {
            // The other side is only 3 pixels, all equal across the ramp, and the checks below
            // read the middle line, 1.
            const int w = horizontal ? c.inSize : 3;
            const int h = horizontal ? 3 : c.inSize;
            TIEBitmap ramp(w, h, TIEPixelFormat::ie24RGB);
            // The ramp runs from 10 to 240 and keeps clear of 0 and 255, so clamping cannot hide a
            // wrong value.
            auto rampValue = [&](double pos) { return 10.0 + 230.0 * pos / (c.inSize - 1); };
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    auto v = static_cast<uint8_t>(std::lround(rampValue(horizontal ? x : y)));
                    ramp.SetPixelRGB(x, y, CreateRGB(v, v, 255 - v));
                }
            const int ow = horizontal ? c.outSize : 3;
            const int oh = horizontal ? 3 : c.outSize;
            TIEBitmap out = ResampleTriangle(ramp, ow, oh);
            const double scale = static_cast<double>(c.inSize) / c.outSize;
            // The triangle reaches scale source pixels to each side when shrinking and one when
            // enlarging; the extra 1 is a margin. For 250 to 160 that is 1.5625 + 1 = 2.5625.
            const double support = std::max(scale, 1.0) + 1.0;
            for (int i = 0; i < c.outSize; ++i) {
                // Pixel centres lie at half positions. For 640 to 160 the scale is 4, so output 0
                // is centred at 1.5, the middle of source pixels 0 to 3. With a support of 5 it is
                // skipped, and output 1, at 5.5, is the first one checked.
                const double centre = (i + 0.5) * scale - 0.5;
                if (centre - support < 0 || centre + support > c.inSize - 1)
                    continue; // the filter is cut by the border there
                TRGB px = horizontal ? out.GetPixelRGB(i, 1) : out.GetPixelRGB(1, i);
                // Rounding the ramp to bytes costs up to 0.5 and rounding the result another 0.5;
                // the last 0.01 is for floating point.
                EXPECT_NEAR(px.r, rampValue(centre), 1.01)
                    << c.inSize << "->" << c.outSize << " at " << i;
                EXPECT_EQ(px.r, px.g);
                // Blue falls while red rises, and the two are rounded separately, so they may miss
                // the exact mirror by one.
                EXPECT_NEAR(px.b, 255 - px.r, 1);
            }
        }
    }
}

TEST(ResampleTriangle, ShrinkingAveragesFineDetail)
{
    // A one-pixel checkerboard must become flat grey, not aliased stripes.
    TIEBitmap board(320, 200, TIEPixelFormat::ie8g);
    for (int y = 0; y < board.Height(); ++y)
        for (int x = 0; x < board.Width(); ++x)
            board.ScanLine(y)[x] = ((x + y) & 1) ? 255 : 0;
    TIEBitmap out = ResampleTriangle(board, 160, 100);
    for (int y = 1; y < 99; ++y) // the border rows see a clipped filter
        for (int x = 1; x < 159; ++x)
            ASSERT_NEAR(out.GetPixelRGB(x, y).g, 127.5, 1.0) << x << "," << y;
    // 320 / 107 and 200 / 67 are just under 3, so light and dark pixels no longer get equal weight
    // under the filter, and the tolerance is wider than for the exact halving above.
    TIEBitmap third = ResampleTriangle(board, 107, 67);
    for (int y = 2; y < 65; ++y)
        for (int x = 2; x < 105; ++x)
            ASSERT_NEAR(third.GetPixelRGB(x, y).g, 127.5, 12.0) << x << "," << y;
}

TEST(ResampleTriangle, RefusesEmptyInputAndSizes)
{
    TIEBitmap image(4, 4, TIEPixelFormat::ie24RGB);
    EXPECT_THROW(ResampleTriangle(TIEBitmap(), 10, 10), PelmoraError);
    EXPECT_THROW(ResampleTriangle(image, 0, 10), PelmoraError);
    EXPECT_THROW(ResampleTriangle(image, 10, -1), PelmoraError);
    EXPECT_THROW(ResampleTriangle(image, TIEBitmap::kMaxDimension + 1, 1), PelmoraError);
    // Called for its effect on the image; the returned channel is not needed. The resampled
    // picture comes back without alpha.
    image.AlphaChannel();
    EXPECT_FALSE(ResampleTriangle(image, 2, 2).HasAlphaChannel());
}

} // namespace
