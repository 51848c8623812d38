// RAW files developed at 16 bits per sample, for 16-bit TIFF output.
#include "tests/rawplugin/raw_plugin_fixture.h"

#include <cstring>
#include <set>

namespace pelmora::test {
namespace {

using RawDeepTest = RawPluginTest;

// Collects the distinct green values, at 16 bits for ie48RGB and at 8 bits otherwise. The set is
// sorted, so its first and last elements are the darkest and brightest level, which the stretching
// test uses.
std::set<uint16_t> greenLevels(const TIEBitmap& b)
{
    std::set<uint16_t> levels;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            if (b.PixelFormat() == TIEPixelFormat::ie48RGB) {
                uint16_t g;
                // A pixel takes 6 bytes and green is its second sample: for x = 10 it lies in
                // bytes 62 and 63 of the row. Copying avoids reading a uint16_t through a byte
                // pointer.
                std::memcpy(&g, b.ScanLine(y) + x * 6 + 2, 2);
                levels.insert(g);
            } else {
                levels.insert(b.GetPixelRGB(x, y).g);
            }
        }
    return levels;
}

TEST_F(RawDeepTest, TheFilesOwnDepthIsKeptWhenAskedFor)
{
    DngSpec design = standardScene(160, 96);
    design.orientation = 6;
    // A soft ramp behind the patches, changing along both axes: far more levels than 8 bits
    // can hold, for 16 bits to keep.
    design.backdrop = [](int x, int y) {
        // `t` climbs from 0 to just under 1 over the picture. Green peaks near 0.05 + 0.4 + 159 /
        // 800, about 0.65, so the ramp stays clear of the upper limit, where levels would merge.
        const double t = (x + 160.0 * y) / (160.0 * 96.0);
        return DngColour {0.05 + 0.5 * t, 0.05 + 0.4 * t + x / 800.0, 0.3};
    };
    const auto file = writeFixture(design);
    auto shallow = load(file, [](TIOParamsVals& p) { p.RAW_USECAMERAWB = true; });
    auto deep = load(file, [](TIOParamsVals& p) {
        p.RAW_USECAMERAWB = true;
        p.ISNATIVEPIXELFORMAT = true;
    });
    ASSERT_TRUE(shallow.result.ok) << shallow.result.message;
    ASSERT_TRUE(deep.result.ok) << deep.result.message;
    ASSERT_EQ(deep.bitmap.PixelFormat(), TIEPixelFormat::ie48RGB);
    EXPECT_EQ(deep.params->BITSPERSAMPLE, 16);
    EXPECT_EQ(deep.params->SAMPLESPERPIXEL, 3);
    EXPECT_EQ(deep.params->EXIF_ORIENTATION, 1);
    // The same development, turned the same way: the high bytes follow the 8-bit picture.
    ASSERT_EQ(deep.bitmap.Width(), 96);
    ASSERT_EQ(deep.bitmap.Height(), 160);
    // The points are in the turned 96 x 160 picture, not in the scene's own coordinates.
    for (const auto [x, y] : {Point {80, 10}, Point {20, 60}, Point {48, 150}}) {
        const MeanColour a = meanAround(shallow.bitmap, x, y);
        const MeanColour b = meanAround(deep.bitmap, x, y);
        EXPECT_NEAR(a.r, b.r, 3) << x << "," << y;
        EXPECT_NEAR(a.g, b.g, 3) << x << "," << y;
        EXPECT_NEAR(a.b, b.b, 3) << x << "," << y;
    }
    // Eight bits allow at most 256 levels. Widened 8-bit data would have no more levels than the
    // shallow picture, so a count over four times higher shows real 16-bit development.
    EXPECT_GT(greenLevels(deep.bitmap).size(), 4 * greenLevels(shallow.bitmap).size());
}

TEST_F(RawDeepTest, LevelStretchingReachesTheSixteenBitEnds)
{
    DngSpec design = standardScene(96, 64);
    auto deep = load(writeFixture(design), [](TIOParamsVals& p) {
        p.ISNATIVEPIXELFORMAT = true;
        p.RAW_AUTOADJUSTCOLORS = true;
    });
    ASSERT_TRUE(deep.result.ok) << deep.result.message;
    ASSERT_EQ(deep.bitmap.PixelFormat(), TIEPixelFormat::ie48RGB);
    const std::set<uint16_t> levels = greenLevels(deep.bitmap);
    // The ends must be exact. A stretch done at 8 bits and shifted up would stop at 0xFF00, which
    // is 65280, and fail the upper check.
    EXPECT_EQ(*levels.begin(), 0);
    EXPECT_EQ(*levels.rbegin(), 65535);
}

} // namespace
} // namespace pelmora::test
