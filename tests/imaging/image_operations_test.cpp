// The operations judged by their properties; sizes above one band per core make the row
// split take part.
#include "imaging/image_processor.h"
#include "tests/imaging/imaging_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace pelmora {
namespace {

using test::patternBitmap;

// 320 x 240 is split over the cores.
constexpr int kW = 320;
constexpr int kH = 240;

// A progress record just as it is constructed, with no callback set.
TProgressRec quiet()
{
    TProgressRec p;
    return p;
}

// Channel 0 is red, 1 green and any other value blue. The bitmap must not be empty, as the sum is
// divided by the number of pixels.
double channelMean(const TIEBitmap& b, int channel)
{
    double sum = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TRGB c = b.GetPixelRGB(x, y);
            sum += channel == 0 ? c.r : channel == 1 ? c.g : c.b;
        }
    return sum / (static_cast<double>(b.Width()) * b.Height());
}

TEST(ImageOperations, QuarterTurnsAreExact)
{
    // The sides differ, 320 x 237, so a turn that forgot to swap them would be noticed.
    const TIEBitmap original = patternBitmap(kW, kH - 3);
    TIEBitmap b = original;
    TIEImageProcessor proc(b);
    proc.Rotate(90);
    ASSERT_EQ(b.Width(), kH - 3);
    ASSERT_EQ(b.Height(), kW);
    // Counter-clockwise: the top-right corner comes to the top-left.
    EXPECT_EQ(b.GetPixelRGB(0, 0), original.GetPixelRGB(kW - 1, 0));
    // The old top-left corner ends at the bottom-left, on row 319 of the turned picture.
    EXPECT_EQ(b.GetPixelRGB(0, kW - 1), original.GetPixelRGB(0, 0));
    // Three more quarter turns complete the circle, which must give back every pixel since nothing
    // is interpolated.
    proc.Rotate(90);
    proc.Rotate(90);
    proc.Rotate(90);
    EXPECT_TRUE(b.SameContent(original));
    proc.Rotate(-90);
    // Clockwise this time: the bottom-left corner, on row 236, comes to the top-left.
    EXPECT_EQ(b.GetPixelRGB(0, 0), original.GetPixelRGB(0, kH - 4));
    // 450 degrees is a full turn plus 90, which undoes the -90 before it.
    proc.Rotate(450);
    EXPECT_TRUE(b.SameContent(original));
}

TEST(ImageOperations, FreeAnglesTurnTheSameWayAndGrowTheCanvas)
{
    // A dark square in the top-right quarter of a light picture.
    TIEBitmap b(101, 61, TIEPixelFormat::ie24RGB);
    // The light grey differs from both the dark square and the red background, so each check below
    // can tell which of the three it hit.
    b.Fill(CreateRGB(200, 200, 200));
    for (int y = 5; y < 20; ++y)
        for (int x = 75; x < 95; ++x)
            b.SetPixelRGB(x, y, CreateRGB(0, 0, 0));
    TIEBitmap turned = b;
    TProgressRec p = quiet();
    IERotate(turned, 30, true, TIEAntialiasMode::ierBicubic, CreateRGB(255, 0, 0), p);
    // The canvas grows to the box around the turned picture: the width is 87.47 + 30.5, rounded up
    // to 118, and the height 50.5 + 52.83, rounded up to 104.
    EXPECT_EQ(turned.Width(),
        static_cast<int>(std::ceil(101 * std::cos(M_PI / 6) + 61 * std::sin(M_PI / 6))));
    EXPECT_EQ(turned.Height(),
        static_cast<int>(std::ceil(101 * std::sin(M_PI / 6) + 61 * std::cos(M_PI / 6))));
    EXPECT_EQ(turned.GetPixelRGB(0, 0), CreateRGB(255, 0, 0)) << "corners take the background";
    EXPECT_EQ(
        turned.GetPixelRGB(turned.Width() / 2, turned.Height() / 2), CreateRGB(200, 200, 200));
    // The square's centre (85 - 50, 12 - 30) relative to the centre turns by +30 degrees on screen.
    const double a = M_PI / 6, dx = 84.5 - 50, dy = 12 - 30;
    // Rows count downwards, so the sine terms have the opposite signs to the textbook formula for
    // a counter-clockwise turn. With dx = 34.5 and dy = -18 the square's centre lands at about
    // (79, 19).
    const int tx = static_cast<int>(
        std::lround((turned.Width() - 1) / 2.0 + dx * std::cos(a) + dy * std::sin(a)));
    const int ty = static_cast<int>(
        std::lround((turned.Height() - 1) / 2.0 - dx * std::sin(a) + dy * std::cos(a)));
    // The square is 20 x 15 pixels, so at its centre the bicubic filter sees dark pixels only; the
    // limit of 20 leaves room for rounding and overshoot.
    EXPECT_LT(turned.GetPixelRGB(tx, ty).g, 20);
}

TEST(ImageOperations, GreyHasEqualChannelsByLuminance)
{
    TIEBitmap b = patternBitmap(kW, kH);
    // Pure primaries reveal the weight of each channel separately.
    b.SetPixelRGB(0, 0, CreateRGB(255, 0, 0));
    b.SetPixelRGB(1, 0, CreateRGB(0, 255, 0));
    b.SetPixelRGB(2, 0, CreateRGB(0, 0, 255));
    TIEImageProcessor(b).ConvertToGray();
    EXPECT_EQ(b.PixelFormat(), TIEPixelFormat::ie24RGB);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const TRGB c = b.GetPixelRGB(x, y);
            ASSERT_TRUE(c.r == c.g && c.g == c.b) << x << "," << y;
        }
    // The values follow the usual luminance weights: 0.299 * 255 = 76.2, 0.587 * 255 = 149.7 and
    // 0.114 * 255 = 29.1, each rounded to the nearest level.
    EXPECT_EQ(b.GetPixelRGB(0, 0).r, 76);
    EXPECT_EQ(b.GetPixelRGB(1, 0).r, 150);
    EXPECT_EQ(b.GetPixelRGB(2, 0).r, 29);
}

// A ramp through every value, to look at a curve.
TIEBitmap ramp()
{
    // All 300 rows are alike, so a curve can be read off any one of them. Green runs the opposite
    // way to red and blue.
    TIEBitmap b(256, 300, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 256; ++x)
            b.SetPixelRGB(x, y,
                CreateRGB(static_cast<uint8_t>(x), static_cast<uint8_t>(255 - x),
                    static_cast<uint8_t>(x)));
    return b;
}

TEST(ImageOperations, ContrastIsIdentityAtZeroAndMonotonic)
{
    const TIEBitmap original = patternBitmap(kW, kH);
    TIEBitmap b = original;
    TIEImageProcessor(b).Contrast(0);
    EXPECT_TRUE(b.SameContent(original));
    for (double v : {-100.0, -40.0, 25.0, 100.0}) {
        TIEBitmap r = ramp();
        TIEImageProcessor(r).Contrast(v);
        // A brighter input must never come out darker. Equal neighbours are allowed, since a
        // strong curve flattens or clips parts of the range.
        for (int x = 1; x < 256; ++x)
            ASSERT_GE(r.GetPixelRGB(x, 7).r, r.GetPixelRGB(x - 1, 7).r) << v << " at " << x;
        // Inputs 25 and 230 are 205 levels apart before the operation. Lower contrast has to bring
        // them closer together, and higher contrast has to spread them.
        const int spread = r.GetPixelRGB(230, 0).r - r.GetPixelRGB(25, 0).r;
        if (v < 0)
            EXPECT_LT(spread, 205) << v;
        else
            EXPECT_GT(spread, 205) << v;
    }
}

TEST(ImageOperations, GammaOneIsIdentityAndOthersTouchOnlyTheNamedChannels)
{
    const TIEBitmap original = patternBitmap(kW, kH);
    TIEBitmap b = original;
    TIEImageProcessor(b).GammaCorrect(1.0);
    EXPECT_TRUE(b.SameContent(original));
    TIEImageProcessor(b).GammaCorrect(2.2, iecGreen);
    // Samples every 7th row and 5th column, which is enough for a curve applied to each pixel
    // alike.
    for (int y = 0; y < kH; y += 7)
        for (int x = 0; x < kW; x += 5) {
            const TRGB before = original.GetPixelRGB(x, y), after = b.GetPixelRGB(x, y);
            ASSERT_EQ(after.r, before.r);
            ASSERT_EQ(after.b, before.b);
            // Equality is allowed because black and white stay where they are under a gamma curve;
            // the mean below proves that green really rose.
            ASSERT_GE(after.g, before.g);
        }
    EXPECT_GT(channelMean(b, 1), channelMean(original, 1) + 10) << "gamma above 1 brightens";
}

TEST(ImageOperations, TintTurnsHuesAroundTheGreyAxis)
{
    const TIEBitmap original = patternBitmap(kW, kH);
    TIEBitmap b = original;
    TIEImageProcessor(b).AdjustTint(0);
    EXPECT_TRUE(b.SameContent(original));

    TIEBitmap colours(3, 1, TIEPixelFormat::ie24RGB);
    colours.SetPixelRGB(0, 0, CreateRGB(255, 0, 0));
    // A grey lies on the axis the hues turn around, so no angle may change it.
    colours.SetPixelRGB(1, 0, CreateRGB(90, 90, 90));
    colours.SetPixelRGB(2, 0, CreateRGB(120, 80, 60));
    TIEBitmap turned = colours;
    TIEImageProcessor(turned).AdjustTint(120);
    EXPECT_EQ(turned.GetPixelRGB(0, 0), CreateRGB(0, 255, 0))
        << "a third of a turn takes red to green";
    EXPECT_EQ(turned.GetPixelRGB(1, 0), CreateRGB(90, 90, 90)) << "greys stay";
    // Turning back restores the muted third colour, to within one level because both turns round
    // to bytes.
    TIEImageProcessor(turned).AdjustTint(-120);
    const TRGB back = turned.GetPixelRGB(2, 0);
    EXPECT_NEAR(back.r, 120, 1);
    EXPECT_NEAR(back.g, 80, 1);
    EXPECT_NEAR(back.b, 60, 1);
}

TEST(ImageOperations, AutoWhiteBalanceNeutralisesACast)
{
    // Grey surfaces of many brightnesses under a warm light.
    TIEBitmap b(kW, kH, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Blocks of 16 x 12 pixels take greys from 30 to 199. At x = 16, y = 0 the grey is 30
            // + 37 = 67, stored as (67, 53, 36) under the warm light.
            const int grey = 30 + ((x / 16 + y / 12) * 37) % 170;
            b.SetPixelRGB(x, y,
                CreateRGB(static_cast<uint8_t>(grey), static_cast<uint8_t>(grey * 0.8),
                    static_cast<uint8_t>(grey * 0.55)));
        }
    // Makes sure that the cast is there to begin with; red to blue should be about 1 / 0.55 = 1.8.
    EXPECT_GT(channelMean(b, 0) / channelMean(b, 2), 1.7);
    const TIEBitmap cast = b;
    TIEImageProcessor(b).WhiteBalance_AutoWhite();
    const double r = channelMean(b, 0), g = channelMean(b, 1), bl = channelMean(b, 2);
    EXPECT_NEAR(r / g, 1.0, 0.02);
    EXPECT_NEAR(bl / g, 1.0, 0.02);

    // Colours hidden under transparent pixels take no part: the visible ones come out the same.
    TIEBitmap hidden = cast;
    // Held by reference, so that writing to it changes the picture's own channel.
    TIEBitmap& alpha = hidden.AlphaChannel();
    for (int y = 0; y < kH; ++y)
        for (int x = kW / 2; x < kW; ++x) {
            // A strong blue in the transparent half would pull the balance far off if those pixels
            // were counted.
            hidden.SetPixelRGB(x, y, CreateRGB(20, 40, 240));
            alpha.ScanLine(y)[x] = 0;
        }
    // This picture has the same transparent half but keeps the original colours under it. If
    // hidden pixels took part, the two visible halves would be corrected differently.
    TIEBitmap visibleOnly = cast;
    TIEBitmap& opaque = visibleOnly.AlphaChannel();
    for (int y = 0; y < kH; ++y)
        for (int x = kW / 2; x < kW; ++x)
            opaque.ScanLine(y)[x] = 0;
    TIEImageProcessor(hidden).WhiteBalance_AutoWhite();
    TIEImageProcessor(visibleOnly).WhiteBalance_AutoWhite();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW / 2; ++x)
            ASSERT_EQ(hidden.GetPixelRGB(x, y), visibleOnly.GetPixelRGB(x, y)) << x << "," << y;

    // A picture without a cast is left alone (up to rounding).
    TIEBitmap neutral = ramp();
    // The ramp's green runs backwards, so the pixels are rewritten as true greys.
    for (int y = 0; y < neutral.Height(); ++y)
        for (int x = 0; x < 256; ++x)
            neutral.SetPixelRGB(x, y,
                CreateRGB(
                    static_cast<uint8_t>(x), static_cast<uint8_t>(x), static_cast<uint8_t>(x)));
    const TIEBitmap before = neutral;
    TIEImageProcessor(neutral).WhiteBalance_AutoWhite();
    EXPECT_TRUE(neutral.SameContent(before));
}

// The straightforward unsharp mask, for comparison.
TIEBitmap referenceSharpen(const TIEBitmap& src, int intensity, int neighbourhood)
{
    // A neighbourhood of 4 gives r = 2, a box of 5 x 5 pixels, and the radius never drops below 1.
    // An intensity of 30 gives an amount of 3.
    const int r = std::max(1, neighbourhood / 2);
    const float amount = intensity / 10.0f;
    TIEBitmap out(src.Width(), src.Height(), TIEPixelFormat::ie24RGB);
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = -r; j <= r; ++j)
                    for (int i = -r; i <= r; ++i)
                        sum += src.ScanLine(std::clamp(y + j, 0,
                            src.Height() - 1))[std::clamp(x + i, 0, src.Width() - 1) * 3 + c];
                const float v = src.ScanLine(y)[x * 3 + c];
                const float blur
                    = static_cast<float>(sum) / static_cast<float>((2 * r + 1) * (2 * r + 1));
                // Adding 0.5 before the cast rounds to the nearest level. With v = 100, blur = 90
                // and amount = 3 this gives 130.5, stored as 130.
                out.ScanLine(y)[x * 3 + c] = static_cast<uint8_t>(
                    std::clamp(v + amount * (v - blur) + 0.5f, 0.0f, 255.0f));
            }
    return out;
}

TEST(ImageOperations, SharpenIsAnUnsharpMaskGrowingWithIntensity)
{
    const TIEBitmap original = patternBitmap(kW, kH);
    TIEBitmap b = original;
    TIEImageProcessor(b).Sharpen(30, 4);
    const TIEBitmap expected = referenceSharpen(original, 30, 4);
    int worst = 0;
    // Compares bytes rather than pixels, three to a pixel. One level of difference is accepted,
    // for a different order of floating-point steps.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * 3; ++x)
            worst = std::max(worst, std::abs(b.ScanLine(y)[x] - expected.ScanLine(y)[x]));
    EXPECT_LE(worst, 1);

    // An edge: the overshoot grows with intensity, a flat area never changes.
    TIEBitmap edge(40, 10, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            edge.SetPixelRGB(x, y, x < 20 ? CreateRGB(80, 80, 80) : CreateRGB(160, 160, 160));
    int previous = 160;
    // At x = 20 the box covers two columns of 80 and three of 160, so the blur is 128 and the
    // difference 32. The amounts 0.1, 1 and 5 give 163, 192 and 320, the last clamped to 255, each
    // above the one before.
    for (int intensity : {1, 10, 50}) {
        TIEBitmap e = edge;
        TIEImageProcessor(e).Sharpen(intensity, 4);
        EXPECT_GT(e.GetPixelRGB(20, 5).r, previous) << intensity;
        previous = e.GetPixelRGB(20, 5).r;
        // Columns 35 and 3 are farther than 2 pixels from the edge, so their boxes are flat and
        // the blur equals the pixel.
        EXPECT_EQ(e.GetPixelRGB(35, 5).r, 160);
        EXPECT_EQ(e.GetPixelRGB(3, 5).r, 80);
    }
}

TEST(ImageOperations, UndoRestoresTheStateBeforeTheLastOperationOnly)
{
    const TIEBitmap original = patternBitmap(kW, kH);
    TIEBitmap b = original;
    TIEImageProcessor proc(b);
    EXPECT_FALSE(proc.CanUndo());
    // With nothing to restore, Undo leaves the picture as it is.
    proc.Undo();
    EXPECT_TRUE(b.SameContent(original));

    proc.ConvertToGray();
    // The state between the two operations, which the first Undo has to bring back. The second
    // Undo must not reach past it to the colour original.
    const TIEBitmap grey = b;
    proc.Rotate(90);
    proc.Undo();
    EXPECT_TRUE(b.SameContent(grey));
    proc.Undo();
    EXPECT_TRUE(b.SameContent(grey)) << "one level only";

    // Lambdas without captures convert to plain function pointers, which lets the list hold them
    // under one type.
    for (auto op : std::initializer_list<void (*)(TIEImageProcessor&)> {
             [](TIEImageProcessor& p) { p.Sharpen(20, 4); },
             [](TIEImageProcessor& p) { p.Contrast(-30); },
             [](TIEImageProcessor& p) { p.AdjustTint(45); },
             [](TIEImageProcessor& p) { p.GammaCorrect(1.8); },
             [](TIEImageProcessor& p) { p.WhiteBalance_AutoWhite(); },
             [](TIEImageProcessor& p) { p.Rotate(12.5); }}) {
        TIEBitmap c = original;
        TIEImageProcessor pc(c);
        op(pc);
        // Checked before undoing, since an operation that did nothing would make the comparison
        // after Undo meaningless.
        EXPECT_FALSE(c.SameContent(original));
        pc.Undo();
        EXPECT_TRUE(c.SameContent(original));
    }
}

TEST(ImageOperations, NonRgbPicturesAreConvertedAndProgressStaysOnTheCallingThread)
{
    TIEBitmap b(kW, kH, TIEPixelFormat::ie8g);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            b.ScanLine(y)[x] = static_cast<uint8_t>(x ^ y);
    TIEImageProcessor proc(b);
    // The rows are split over several threads, but the callback may touch things that belong to
    // the caller, so it has to run on the thread that started the operation.
    const std::thread::id caller = std::this_thread::get_id();
    bool otherThread = false;
    int last = -1;
    proc.SetOnProgress([&](int p) {
        // Combined with |=, so a single call from another thread is remembered even if later calls
        // come from the right one.
        otherThread |= std::this_thread::get_id() != caller;
        last = p;
    });
    proc.Sharpen(5, 4);
    EXPECT_EQ(b.PixelFormat(), TIEPixelFormat::ie24RGB);
    EXPECT_EQ(last, 100);
    proc.Contrast(20);
    EXPECT_EQ(last, 100);
    EXPECT_FALSE(otherThread);

    // Clear fills the picture but keeps its size, which the far corner confirms.
    proc.Clear(CreateRGB(255, 255, 255));
    EXPECT_EQ(b.Width(), kW);
    EXPECT_EQ(b.GetPixelRGB(kW - 1, kH - 1), CreateRGB(255, 255, 255));
}

} // namespace
} // namespace pelmora
