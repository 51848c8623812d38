// Output sizes from resize rules, and the Lanczos resampler judged against ImageMagick's.
#include "imaging/image_io.h"
#include "imaging/image_processor.h"
#include "imaging/resize_rule.h"
#include "tests/imaging/imaging_test_support.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using Mode = TIEResizeRule::Mode;

// The size of a picture, the rule applied to it and the size that must come out.
struct TargetCase {
    int width, height;
    TIEResizeRule rule;
    TIESize expected;
};

TEST(ResizeRule, TargetSizes)
{
    // The side not named by the rule is scaled and rounded: 4000 * 2048 / 6000 = 1365.3 gives
    // 1365. Megapixels scale by a square root: 6 out of 24 million pixels halves each side. The
    // sliver would come to 5 * 100 / 4000 = 0.125 pixels and is raised to 1. A third value of true
    // in the rule allows enlarging, so 800 * 2.048 = 1638.4 gives 1638.
    const TargetCase cases[] = {
        {6000, 4000, {Mode::LongEdge, 2048}, {2048, 1365}},
        {4000, 6000, {Mode::LongEdge, 2048}, {1365, 2048}},
        {6000, 4000, {Mode::ShortEdge, 1080}, {1620, 1080}},
        {4000, 6000, {Mode::ShortEdge, 1080}, {1080, 1620}},
        {6000, 4000, {Mode::Width, 1920}, {1920, 1280}},
        {6000, 4000, {Mode::Height, 1000}, {1500, 1000}},
        {6000, 4000, {Mode::Megapixels, 6}, {3000, 2000}},
        {6000, 4000, {Mode::Percent, 25}, {1500, 1000}},
        {5, 4000, {Mode::LongEdge, 100}, {1, 100}}, // a sliver keeps one pixel
        // Never enlarging unless asked: the size stays, also for an exact match.
        {1000, 800, {Mode::LongEdge, 2048}, {1000, 800}},
        {2048, 1536, {Mode::LongEdge, 2048}, {2048, 1536}},
        {1000, 800, {Mode::Percent, 150}, {1000, 800}},
        {1000, 800, {Mode::LongEdge, 2048, true}, {2048, 1638}},
        {1000, 800, {Mode::Percent, 150, true}, {1500, 1200}},
        {1000, 800, {}, {1000, 800}},
    };
    for (const TargetCase& c : cases)
        EXPECT_EQ(IEResizeTarget(c.width, c.height, c.rule), c.expected)
            << c.width << "x" << c.height << " " << IEResizeRuleText(c.rule);
}

TEST(ResizeRule, ParsesTheCommandLineForms)
{
    const std::pair<const char*, TIEResizeRule> good[] = {
        {"long:2048", {Mode::LongEdge, 2048}},
        {"short:1080", {Mode::ShortEdge, 1080}},
        {"width:1920", {Mode::Width, 1920}},
        {"height:1080", {Mode::Height, 1080}},
        {"mp:2.5", {Mode::Megapixels, 2.5}},
        {"percent:50", {Mode::Percent, 50}},
        {"33.3%", {Mode::Percent, 33.3}},
    };
    for (const auto& [text, rule] : good) {
        const auto parsed = IEParseResizeRule(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, rule) << text;
        // Writing a parsed rule out and parsing it again must give the same rule, fractions such
        // as 2.5 and 33.3 included. Comparing the optionals also catches text that no longer
        // parses.
        EXPECT_EQ(IEParseResizeRule(IEResizeRuleText(*parsed)), parsed) << text;
    }
    // Edge lengths must be whole, positive and within a limit, with nothing after the number;
    // fractions are only for megapixels and percent. A number without a mode is refused as well.
    for (const char* bad : {"", "2048", "long", "long:", "long:0", "long:-5", "long:2048.5",
             "long:abc", "long:2048px", "edge:10", "mp:0", "%", "-5%", "long:99999999"})
        EXPECT_FALSE(IEParseResizeRule(bad).has_value()) << bad;
}

// The bitmap is taken by value and the processor works on that copy, so callers can go on using
// the original.
TIEBitmap resampled(TIEBitmap b, int width, int height)
{
    TIEImageProcessor proc(b);
    proc.AutoUndo = false;
    proc.Resample(width, height);
    return b;
}

TEST(Resample, AgreesWithImageMagicksLanczos)
{
    if (!test::haveConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    test::TempDir dir;
    const auto source = test::makeSourcePicture(dir, 301, 203);
    // A tent filter misses by 6 to 10 levels here; enlarging differs more near the borders.
    const std::pair<TIESize, int> cases[] = {{{97, 65}, 1}, {{150, 101}, 1}, {{640, 431}, 3}};
    for (const auto& [size, tolerance] : cases) {
        const std::string geometry = std::to_string(size.width) + "x" + std::to_string(size.height);
        const std::string reference = dir.path() / ("ref" + geometry + ".png");
        // The "!" forces the exact size. Without it the proportions would win: 301 x 203 fitted
        // into 640 x 431 is only 639 wide, and the pictures could not be compared.
        test::runConvert(test::shellQuote(source.string()) + " -filter Lanczos -resize " + geometry
            + "! " + test::shellQuote("png24:" + reference));
        TImageIO io;
        ASSERT_TRUE(io.LoadFromFile(source.string())) << io.LastError();
        TIEBitmap mine = resampled(io.Bitmap(), size.width, size.height);
        // Both sizes are checked first because differing sizes make the difference negative, which
        // would slip under the tolerance below.
        ASSERT_EQ(mine.Width(), size.width);
        ASSERT_EQ(mine.Height(), size.height);
        EXPECT_LE(test::maxDifference(mine, test::magickRgb("PNG", reference)), tolerance)
            << geometry;
    }
}

TEST(Resample, FlatAreasStayExactAndFineDetailAveragesOut)
{
    // The factor of 3.33 is not whole, so the filter weights differ from one output pixel to the
    // next. Their sum must still be exactly one everywhere, or 200, 17 or 255 would drift by a
    // level.
    TIEBitmap flat(333, 222, TIEPixelFormat::ie24RGB);
    flat.Fill(CreateRGB(200, 17, 255));
    TIEBitmap small = resampled(flat, 100, 67);
    for (int y = 0; y < small.Height(); ++y)
        for (int x = 0; x < small.Width(); ++x)
            ASSERT_EQ(small.GetPixelRGB(x, y), CreateRGB(200, 17, 255)) << x << "," << y;

    // One-pixel black and white stripes shrunk to a third become an even grey: every source
    // pixel is weighed, none is simply picked.
    TIEBitmap stripes(300, 30, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; ++x)
            stripes.SetPixelRGB(x, y, x % 2 ? CreateRGB(255, 255, 255) : CreateRGB(0, 0, 0));
    TIEBitmap grey = resampled(stripes, 100, 10);
    // Three columns at either end are left out, where the filter reaches past the border and the
    // stripes no longer balance. A resampler that picked single pixels would give 0 or 255 here.
    for (int x = 3; x < 97; ++x)
        EXPECT_NEAR(grey.GetPixelRGB(x, 5).g, 128, 3) << x;
}

TEST(Resample, SixteenBitPicturesKeepTheirDepth)
{
    TIEBitmap deep(200, 120, TIEPixelFormat::ie48RGB);
    for (int y = 0; y < 120; ++y) {
        auto* p = reinterpret_cast<uint16_t*>(deep.ScanLine(y));
        for (int x = 0; x < 200; ++x, p += 3) {
            // The ramps stay within 16 bits: 199 * 300 + 7 = 59707 and 119 * 500 + 3 = 59503.
            p[0] = static_cast<uint16_t>(x * 300 + 7);
            p[1] = static_cast<uint16_t>(y * 500 + 3);
            p[2] = 40000;
        }
    }
    // The 8-bit copy is the yardstick: both depths must give the same picture up to rounding.
    TIEBitmap narrow = deep;
    narrow.ConvertTo24Bit();
    const TIEBitmap small = resampled(deep, 80, 48);
    ASSERT_EQ(small.PixelFormat(), TIEPixelFormat::ie48RGB);
    const TIEBitmap small8 = resampled(narrow, 80, 48);
    int lowBitsUsed = 0;
    for (int y = 2; y < 46; ++y) {
        // Skips two columns of three samples each, matching the x that starts at 2.
        const auto* p = reinterpret_cast<const uint16_t*>(small.ScanLine(y)) + 2 * 3;
        for (int x = 2; x < 78; ++x, p += 3) {
            const TRGB c = small8.GetPixelRGB(x, y);
            // Dividing by 256 brings a 16-bit value to the 8-bit scale with an error below one
            // level; the rest of the 1.5 is for rounding.
            EXPECT_NEAR(p[0] / 256.0, c.r, 1.5);
            EXPECT_NEAR(p[1] / 256.0, c.g, 1.5);
            // The channel is constant, so not even the lowest bit may change.
            EXPECT_EQ(p[2], 40000);
            // A value widened from 8 bits repeats its byte, as 0x7F7F does. Counting those that do
            // not shows that the lower byte carries detail of its own; 44 rows of 76 pixels are
            // examined.
            lowBitsUsed += (p[0] & 0xFF) != (p[0] >> 8);
        }
    }
    EXPECT_GT(lowBitsUsed, 100) << "the 16-bit values must not be rounded to 8 bits";
}

TEST(Resample, TransparentPixelsDoNotBleedIntoOpaqueOnes)
{
    // Left half: invisible green; right half: opaque red. The filter reaches nine source
    // pixels either side at a third of the size, so only the columns near the edge mix.
    TIEBitmap b(120, 40, TIEPixelFormat::ie24RGB);
    TIEBitmap& alpha = b.AlphaChannel();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool visible = x >= 60;
            b.SetPixelRGB(x, y, visible ? CreateRGB(255, 0, 0) : CreateRGB(0, 255, 0));
            alpha.ScanLine(y)[x] = visible ? 255 : 0;
        }
    // A third of the size puts the edge at column 20, and nine source pixels are three output
    // columns. Columns 0 to 16 must therefore stay fully transparent and 23 to 39 fully opaque;
    // those between may mix.
    const TIEBitmap small = resampled(b, 40, 13);
    ASSERT_TRUE(small.HasAlphaChannel());
    for (int x = 0; x < 40; ++x) {
        const uint8_t a = small.AlphaChannelOrNull()->ScanLine(6)[x];
        if (x < 17) {
            EXPECT_EQ(a, 0) << x;
        }
        if (x >= 23) {
            EXPECT_EQ(a, 255) << x;
        }
        // Within the mixed columns the colour is judged from an alpha of 64 up. Averaging colours
        // without weighting them by alpha would bring in green here.
        if (a >= 64) {
            EXPECT_LE(small.GetPixelRGB(x, 6).g, 2) << "green leaked at " << x;
        }
    }
}

} // namespace
} // namespace pelmora
