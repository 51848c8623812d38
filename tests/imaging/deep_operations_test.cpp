// The operations on 48-bit pictures: the same effect as on 24-bit ones, with the depth kept.
#include "imaging/image_processor.h"
#include "tests/imaging/imaging_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

namespace pelmora {
namespace {

// 320 x 240 is split over the cores.
constexpr int kW = 320;
constexpr int kH = 240;

// Reads channel c of pixel x from a row of three 16-bit samples per pixel: x = 2, c = 1 is sample
// 7, at byte 14. The copy through memcpy avoids reading a byte pointer as uint16_t, which the
// language does not allow in general.
uint16_t sampleAt(const TIEBitmap& b, int x, int y, int c)
{
    uint16_t v;
    std::memcpy(&v, b.ScanLine(y) + (static_cast<size_t>(x) * 3 + c) * 2, 2);
    return v;
}

// Smooth 16-bit ramps with a warm cast (R, G, B stored in that order), and detail to sharpen.
TIEBitmap deepPicture()
{
    TIEBitmap b(kW, kH, TIEPixelFormat::ie48RGB);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The 8 x 8 squares add 3000 to every other block, which gives Sharpen edges to work
            // on. At the far corner base is 4000 + 47850 + 14340 = 66190; red would be 72809 there
            // and has to be limited before the cast, while green, 52952, and blue still fit.
            const double base = 4000.0 + 150.0 * x + 60.0 * y + ((x / 8 + y / 8) % 2) * 3000.0;
            const uint16_t rgb[3] = {uint16_t(std::min(base * 1.1, 65535.0)), uint16_t(base * 0.8),
                uint16_t(base * 0.55)};
            std::memcpy(b.ScanLine(y) + static_cast<size_t>(x) * 6, rgb, 6);
        }
    return b;
}

// The 8-bit picture holding the high bytes of the 16-bit one: what the 24-bit path starts from.
TIEBitmap shallowCopy(const TIEBitmap& deep)
{
    // Levels of 8 bits lie 257 apart in 16 bits, and adding 128 before the division picks the
    // nearest: 128 gives 0, 129 gives 1 and 65535 gives 255. The comparison in the test below
    // reduces its results with the same formula.
    TIEBitmap b(deep.Width(), deep.Height(), TIEPixelFormat::ie24RGB);
    for (int y = 0; y < deep.Height(); ++y)
        for (int x = 0; x < deep.Width(); ++x)
            b.SetPixelRGB(x, y,
                CreateRGB(static_cast<uint8_t>((sampleAt(deep, x, y, 0) + 128) / 257),
                    static_cast<uint8_t>((sampleAt(deep, x, y, 1) + 128) / 257),
                    static_cast<uint8_t>((sampleAt(deep, x, y, 2) + 128) / 257)));
    return b;
}

TEST(DeepOperations, EachOperationMatchesItsEightBitSelfAndKeepsTheDepth)
{
    struct Case {
        const char* name;
        std::function<void(TIEImageProcessor&)> run;
        int tolerance; // in 8-bit levels
    };
    // The 24-bit picture has lost up to half a level before the operation starts. Sharpen
    // multiplies differences between pixels, that loss included, so it has the widest tolerance.
    const Case cases[] = {
        {"rotate left", [](TIEImageProcessor& p) { p.Rotate(90); }, 1},
        {"rotate right", [](TIEImageProcessor& p) { p.Rotate(-90); }, 1},
        {"rotate 30", [](TIEImageProcessor& p) { p.Rotate(30); }, 2},
        {"auto white", [](TIEImageProcessor& p) { p.WhiteBalance_AutoWhite(); }, 2},
        {"grey", [](TIEImageProcessor& p) { p.ConvertToGray(); }, 1},
        {"sharpen", [](TIEImageProcessor& p) { p.Sharpen(40, 4); }, 3},
        {"contrast up", [](TIEImageProcessor& p) { p.Contrast(45); }, 2},
        {"contrast down", [](TIEImageProcessor& p) { p.Contrast(-60); }, 1},
        {"tint", [](TIEImageProcessor& p) { p.AdjustTint(70); }, 1},
        {"gamma", [](TIEImageProcessor& p) { p.GammaCorrect(1.8, iecRed | iecBlue); }, 1},
    };
    const TIEBitmap original = deepPicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh copies, since the processors change the bitmaps they are
        // given in place.
        TIEBitmap deep = original;
        TIEBitmap shallow = shallowCopy(original);
        TIEImageProcessor deepProc(deep);
        TIEImageProcessor shallowProc(shallow);
        c.run(deepProc);
        c.run(shallowProc);
        // Format and size are asserted first, because the loops read six bytes per pixel and use
        // the deep picture's size to index the shallow one.
        ASSERT_EQ(deep.PixelFormat(), TIEPixelFormat::ie48RGB);
        ASSERT_EQ(deep.Width(), shallow.Width());
        ASSERT_EQ(deep.Height(), shallow.Height());
        int worst = 0;
        std::set<uint16_t> levels;
        for (int y = 0; y < deep.Height(); ++y)
            for (int x = 0; x < deep.Width(); ++x) {
                const TRGB s = shallow.GetPixelRGB(x, y);
                const int expected[3] = {s.r, s.g, s.b};
                for (int ch = 0; ch < 3; ++ch)
                    worst = std::max(
                        worst, std::abs((sampleAt(deep, x, y, ch) + 128) / 257 - expected[ch]));
                levels.insert(sampleAt(deep, x, y, 1));
            }
        EXPECT_LE(worst, c.tolerance);
        // A result computed in 8 bits and widened afterwards would show at most 256 different
        // green values, even if it passed the tolerance.
        EXPECT_GT(levels.size(), 1000u); // far more than 8 bits could hold
        deepProc.Undo();
        EXPECT_TRUE(deep.SameContent(original));
    }
}

TEST(DeepOperations, SixteenBitGreyIsWidenedWithoutLosingItsLowByte)
{
    TIEBitmap grey(4, 1, TIEPixelFormat::ie16g);
    // 40001 is the telling value: reduced to 8 bits it becomes 156, and widening that again gives
    // 156 * 257 = 40092. The other three would survive such a detour.
    const uint16_t values[4] = {0, 257, 40001, 65535};
    std::memcpy(grey.ScanLine(0), values, sizeof values);
    TProgressRec progress;
    // A contrast of 0 leaves the values alone, so what remains to be seen is the change of layout.
    IEContrast(grey, 0, progress);
    ASSERT_EQ(grey.PixelFormat(), TIEPixelFormat::ie48RGB);
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(sampleAt(grey, x, 0, c), values[x]);
}

} // namespace
} // namespace pelmora
