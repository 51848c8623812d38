// The development choices beyond LibRaw's developer: colour accuracy of the accurate tone on a
// colour chart, white balance by temperature and tint, and highlights that clipped.
#include "codecs/pixel_profile.h"
#include "tests/rawplugin/raw_plugin_fixture.h"
#include "tests/support/colour_fixtures.h"

#include <array>
#include <cmath>

namespace pelmora::test {
namespace {

using RawDevelopmentTest = RawPluginTest;
using Lab = std::array<double, 3>;

// The 24 patches of the classic colour checker, CIELab under D50 as its maker publishes them.
constexpr Lab kChart[24] = {{37.54, 14.37, 14.92}, {64.66, 19.27, 17.50}, {49.32, -3.82, -22.54},
    {43.46, -12.74, 22.72}, {54.94, 9.61, -24.79}, {70.48, -32.26, -0.37}, {62.73, 35.83, 56.50},
    {39.43, 10.75, -45.17}, {50.57, 48.64, 16.67}, {30.10, 22.54, -20.87}, {71.77, -24.13, 58.19},
    {71.51, 18.24, 67.37}, {28.37, 15.42, -49.80}, {54.38, -39.72, 32.27}, {42.43, 51.05, 28.62},
    {81.80, 2.67, 80.41}, {50.63, 51.28, -14.12}, {49.57, -29.71, -28.32}, {95.19, -1.03, 2.93},
    {81.29, -0.57, 0.44}, {66.89, -0.75, -0.06}, {50.76, -0.13, 0.14}, {35.63, -0.46, -0.48},
    {20.64, 0.07, -0.46}};
constexpr int kNeutral5 = 21; // the mid grey, about 18 % reflectance
constexpr int kPatch = 24;
constexpr int kBorder = 8;
// The simulated sensor records 0.9 of the scene (dng_builder.cpp): the chart is lit so that
// its full scale is the scene's diffuse white.
constexpr double kSensorGain = 0.9;

// What the camera can record of a patch: its light in sRGB primaries, cut into the gamut
// (one patch, the cyan, lies just outside it).
std::array<double, 3> chartLight(int patch)
{
    std::array<double, 3> rgb = linearSrgbFromLab(kChart[patch]);
    for (double& v : rgb)
        v = std::clamp(v, 0.0, 1.0);
    return rgb;
}

Point patchCentre(int patch)
{
    return {
        kBorder + (patch % 6) * kPatch + kPatch / 2, kBorder + (patch / 6) * kPatch + kPatch / 2};
}

DngSpec chartScene()
{
    DngSpec design;
    design.width = 2 * kBorder + 6 * kPatch;
    design.height = 2 * kBorder + 4 * kPatch;
    design.background = {0.05, 0.05, 0.05};
    for (int patch = 0; patch < 24; ++patch) {
        const auto light = chartLight(patch);
        const Point centre = patchCentre(patch);
        design.regions.push_back({centre.x - kPatch / 2 + 2, centre.y - kPatch / 2 + 2, kPatch - 4,
            kPatch - 4, {light[0] / kSensorGain, light[1] / kSensorGain, light[2] / kSensorGain}});
    }
    design.withPreview = false;
    return design;
}

// The Lab value of the developed pixels around `at`, as Little CMS reads them through the
// profile the development was tagged with.
Lab renderedLab(const RawLoad& loaded, Point at)
{
    const auto profile = IEPixelProfile(*loaded.params);
    const MeanColour c = meanAround(loaded.bitmap, at.x, at.y, 4);
    return labThroughProfile(std::vector<uint8_t>(profile.begin(), profile.end()),
        {static_cast<uint8_t>(std::lround(c.r)), static_cast<uint8_t>(std::lround(c.g)),
            static_cast<uint8_t>(std::lround(c.b))});
}

struct ChartFigures {
    double meanDeltaE = 0;
    double greyLightness = 0;
};

ChartFigures measureChart(const RawLoad& loaded)
{
    ChartFigures figures;
    for (int patch = 0; patch < 24; ++patch) {
        const Lab rendered = renderedLab(loaded, patchCentre(patch));
        figures.meanDeltaE += deltaE2000(rendered, labFromLinearSrgb(chartLight(patch))) / 24;
        if (patch == kNeutral5)
            figures.greyLightness = rendered[0];
    }
    return figures;
}

TEST_F(RawDevelopmentTest, AccurateToneRendersAColourChartTrue)
{
    const auto file = writeFixture(chartScene(), "chart.dng");
    // The classic tone brightens the picture to its own white, so its chart is lighter; what it
    // is tagged with still describes its pixels (its profile has the power curve).
    struct Case {
        const char* tone;
        double maxMeanDeltaE;
        double greyLow;
        double greyHigh;
    } cases[] = {{"accurate", 2.0, 50.0, 52.0}, {"classic", 4.0, 52.0, 56.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tone);
        auto loaded = load(file, [&](TIOParamsVals& p) {
            p.RAW_USECAMERAWB = true;
            p.RAW_TONE = c.tone;
        });
        ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
        const ChartFigures figures = measureChart(loaded);
        RecordProperty(std::string(c.tone) + "_mean_dE2000", std::to_string(figures.meanDeltaE));
        RecordProperty(std::string(c.tone) + "_grey_L", std::to_string(figures.greyLightness));
        EXPECT_LE(figures.meanDeltaE, c.maxMeanDeltaE);
        EXPECT_GE(figures.greyLightness, c.greyLow);
        EXPECT_LE(figures.greyLightness, c.greyHigh);
    }
}

// A grey card under the camera's daylight, developed for lights of several temperatures: a
// warmer light chosen cools the picture, a tint above 1 greens it, and a light near daylight
// leaves the card about as daylight balance does.
TEST_F(RawDevelopmentTest, WhiteBalanceForAChosenLight)
{
    DngSpec design = standardScene(96, 64);
    design.asShotNeutral = design.daylightNeutral;
    const auto file = writeFixture(design, "grey.dng");
    const Point grey = greyCentre(design);
    auto develop = [&](double kelvin, double tint) {
        auto loaded = load(file, [&](TIOParamsVals& p) {
            p.RAW_WBTEMPERATURE = kelvin;
            p.RAW_WBTINT = tint;
        });
        EXPECT_TRUE(loaded.result.ok) << loaded.result.message;
        return meanAround(loaded.bitmap, grey.x, grey.y);
    };
    const MeanColour warm = develop(3000, 1.0);
    const MeanColour cold = develop(9000, 1.0);
    const MeanColour daylight = develop(6500, 1.0);
    const MeanColour green = develop(6500, 1.25);
    EXPECT_GT(warm.b - warm.r, 20) << "a 3000 K light chosen under daylight turns the card blue";
    EXPECT_GT(cold.r - cold.b, 10) << "a 9000 K light chosen under daylight turns it warm";
    EXPECT_NEAR(daylight.r, daylight.b, 6);
    EXPECT_NEAR(daylight.g, (daylight.r + daylight.b) / 2, 6);
    EXPECT_GT(green.g - (green.r + green.b) / 2, 8);

    const auto byFlags = load(file, [](TIOParamsVals& p) { p.RAW_USECAMERAWB = true; });
    const MeanColour flags = meanAround(byFlags.bitmap, grey.x, grey.y);
    const auto chosen = load(file, [](TIOParamsVals& p) {
        p.RAW_USECAMERAWB = true;
        p.RAW_WBTEMPERATURE = 3000;
    });
    const MeanColour light = meanAround(chosen.bitmap, grey.x, grey.y);
    EXPECT_GT((light.b - light.r) - (flags.b - flags.r), 20) << "the chosen light wins";
}

// A blown neutral patch: clipped channels must not leave a colour cast where the scene was
// white, in the modes meant for it; leaving the highlights unclipped shows the cast.
TEST_F(RawDevelopmentTest, ClippedHighlightsStayNeutralWhenBlendedOrRebuilt)
{
    DngSpec design = standardScene(96, 64);
    design.regions.push_back({8, 8, 32, 24, {1.6, 1.6, 1.6}});
    const auto file = writeFixture(design, "blown.dng");
    struct Case {
        const char* mode;
        bool neutral;
    } cases[] = {{"clip", true}, {"blend", true}, {"rebuild", true}, {"unclip", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto loaded = load(file, [&](TIOParamsVals& p) {
            p.RAW_USECAMERAWB = true;
            p.RAW_HIGHLIGHTS = c.mode;
            p.RAW_TONE = "accurate";
        });
        ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
        const Lab lab = renderedLab(loaded, {24, 20});
        const double chroma = std::hypot(lab[1], lab[2]);
        RecordProperty(std::string(c.mode) + "_chroma", std::to_string(chroma));
        if (c.neutral)
            EXPECT_LT(chroma, 3.0) << "a " << lab[1] << " b " << lab[2];
        else
            EXPECT_GT(chroma, 5.0) << "a " << lab[1] << " b " << lab[2];
    }
}

} // namespace
} // namespace pelmora::test
