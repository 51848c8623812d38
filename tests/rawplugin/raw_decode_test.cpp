/*
 * Develops small synthetic DNG files through the plug-in and checks size, colour, options,
 * metadata and failures. A test shapes a DngSpec, writes it to disk and calls `load`, whose
 * callback sets the RAW options before reading; the returned RawLoad carries the result, the
 * parameters and the bitmap. Colours are judged by averaging around the centres of known patches,
 * with tolerances, since development does not return exact input values. Tests of an option
 * compare two developments of the same scene. The last tests damage or replace the file's bytes
 * and expect an error.
 */
#include "tests/rawplugin/raw_plugin_fixture.h"

#include <fstream>

namespace pelmora::test {
namespace {

using RawDecodeTest = RawPluginTest;

// Camera balance should bring the grey patch back to neutral, so its three channels have to agree
// within 4. The red patch is tested by ratio, which depends less on overall brightness.
TEST_F(RawDecodeTest, DevelopsSizeAndColoursWithCameraBalance)
{
    const DngSpec design = standardScene(96, 64);
    auto loaded = load(writeFixture(design), [](TIOParamsVals& p) { p.RAW_USECAMERAWB = true; });
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    ASSERT_EQ(loaded.bitmap.PixelFormat(), TIEPixelFormat::ie24RGB);
    EXPECT_EQ(loaded.bitmap.Width(), 96);
    EXPECT_EQ(loaded.bitmap.Height(), 64);
    EXPECT_EQ(loaded.params->WIDTH, 96);
    EXPECT_EQ(loaded.params->HEIGHT, 64);
    EXPECT_EQ(loaded.params->BITSPERSAMPLE, 8);
    EXPECT_EQ(loaded.params->SAMPLESPERPIXEL, 3);

    const auto [rx, ry] = redCentre(design);
    const MeanColour red = meanAround(loaded.bitmap, rx, ry);
    EXPECT_GT(red.r, 150);
    EXPECT_GT(red.r, 2.5 * red.g);
    EXPECT_GT(red.r, 2.5 * red.b);

    const auto [gx, gy] = greyCentre(design);
    const MeanColour grey = meanAround(loaded.bitmap, gx, gy);
    EXPECT_GT(grey.g, 60);
    EXPECT_NEAR(grey.r, grey.g, 4);
    EXPECT_NEAR(grey.b, grey.g, 4);
}

TEST_F(RawDecodeTest, WhiteBalanceModesDifferPlausibly)
{
    const DngSpec design = standardScene(96, 64);
    const auto file = writeFixture(design);
    const auto [gx, gy] = greyCentre(design);
    // Develops the same file with just the two balance flags changed, so a difference in the grey
    // patch comes from the balance. Both flags false gives the daylight balance.
    auto greyWith = [&](bool autoWB, bool cameraWB) {
        auto loaded = load(file, [&](TIOParamsVals& p) {
            p.RAW_USEAUTOWB = autoWB;
            p.RAW_USECAMERAWB = cameraWB;
        });
        EXPECT_TRUE(loaded.result.ok) << loaded.result.message;
        return meanAround(loaded.bitmap, gx, gy);
    };
    const MeanColour daylight = greyWith(false, false);
    const MeanColour camera = greyWith(false, true);
    const MeanColour automatic = greyWith(true, false);

    // The shot's light was warmer than daylight: a daylight balance leaves the grey warm.
    EXPECT_GT(daylight.r, daylight.b + 15);
    EXPECT_NEAR(camera.r, camera.b, 4);
    // Automatic balance corrects most of the cast, though not exactly like the camera.
    EXPECT_LT(std::abs(automatic.r - automatic.b), std::abs(daylight.r - daylight.b));
    // Guards against automatic balance quietly using the camera's values: the sum would then be 0.
    const double autoVsCamera = std::abs(automatic.r - camera.r) + std::abs(automatic.b - camera.b);
    EXPECT_GT(autoVsCamera, 1.0);
}

TEST_F(RawDecodeTest, BrightTwoIsBrighterThanOne)
{
    const DngSpec design = standardScene(96, 64);
    const auto file = writeFixture(design);
    const auto [gx, gy] = greyCentre(design);
    // Camera balance is kept on in both runs, so RAW_BRIGHT is the single difference. The margin
    // of 20 keeps rounding noise from passing as an effect.
    auto greyAt = [&](double bright) {
        auto loaded = load(file, [&](TIOParamsVals& p) {
            p.RAW_USECAMERAWB = true;
            p.RAW_BRIGHT = bright;
        });
        EXPECT_TRUE(loaded.result.ok) << loaded.result.message;
        return luminance(meanAround(loaded.bitmap, gx, gy));
    };
    const double one = greyAt(1.0);
    const double two = greyAt(2.0);
    EXPECT_GT(two, one + 20);
}

TEST_F(RawDecodeTest, OrientationIsAppliedToPixelsAndTagBecomesOne)
{
    DngSpec design = standardScene(96, 64);
    design.orientation = 6; // the camera was turned: view turned 90 degrees clockwise
    auto loaded = load(writeFixture(design), [](TIOParamsVals& p) { p.RAW_USECAMERAWB = true; });
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    EXPECT_EQ(loaded.bitmap.Width(), 64);
    EXPECT_EQ(loaded.bitmap.Height(), 96);
    // Turned clockwise, the scene's top-left white patch lands at the top right.
    const MeanColour topRight = meanAround(loaded.bitmap, 56, 8);
    // A clockwise turn of the 64-row scene sends source (x, y) to (63 - y, x), so the point (56,
    // 8) comes from source (8, 7), inside the white patch.
    EXPECT_GT(luminance(topRight), 230);
    // The pixels are already upright, so both tags must say 1; a tag left at 6 would make a viewer
    // turn the picture a second time.
    EXPECT_EQ(loaded.params->EXIF_ORIENTATION, 1);
    EXPECT_EQ(loaded.params->TIFF_ORIENTATION, 1);
}

// Exposure time, aperture and date are not set here but come with standardScene, so changing that
// fixture affects these expectations.
TEST_F(RawDecodeTest, HostReadsTheMetadata)
{
    DngSpec design = standardScene(96, 64);
    design.make = "Pelmora Optics";
    design.model = "PX-1";
    design.resolution = 240;
    auto loaded = load(writeFixture(design), {}, TIEReadWhat::ParamsOnly);
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    EXPECT_TRUE(loaded.params->EXIF_HASEXIF);
    EXPECT_EQ(loaded.params->EXIF_MAKE, "Pelmora Optics");
    EXPECT_EQ(loaded.params->EXIF_MODEL, "PX-1");
    EXPECT_NEAR(loaded.params->EXIF_EXPOSURETIME, 1.0 / 250, 1e-6);
    EXPECT_NEAR(loaded.params->EXIF_FNUMBER, 5.6, 1e-6);
    EXPECT_EQ(loaded.params->EXIF_DATETIMEORIGINAL, "2024:05:06 07:08:09");
    EXPECT_EQ(loaded.params->DPIX, 240);
    EXPECT_EQ(loaded.params->DPIY, 240);
    EXPECT_EQ(loaded.params->WIDTH, 96);
    EXPECT_EQ(loaded.params->HEIGHT, 64);
    // ParamsOnly must fill the parameters without delivering pixels.
    EXPECT_TRUE(loaded.bitmap.IsEmpty());
}

// Orientation 8 is a quarter turn like 6, so 96 x 64 must be reported as 64 x 96. This keeps the
// size from a parameters-only read in step with the bitmap a full load delivers.
TEST_F(RawDecodeTest, ParametersOnlyReportsTheUprightSize)
{
    DngSpec design = standardScene(96, 64);
    design.orientation = 8;
    auto loaded = load(writeFixture(design), {}, TIEReadWhat::ParamsOnly);
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    EXPECT_EQ(loaded.params->WIDTH, 64);
    EXPECT_EQ(loaded.params->HEIGHT, 96);
}

// Both sides are halved, 96 x 64 to 48 x 32, so a quarter of the pixels remain. Balance is left
// alone because just the size is checked.
TEST_F(RawDecodeTest, HalfSizeHalvesTheImage)
{
    const DngSpec design = standardScene(96, 64);
    auto loaded = load(writeFixture(design), [](TIOParamsVals& p) { p.RAW_HALFSIZE = true; });
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    EXPECT_EQ(loaded.bitmap.Width(), 48);
    EXPECT_EQ(loaded.bitmap.Height(), 32);
}

TEST_F(RawDecodeTest, OptionsChangeTheDevelopment)
{
    const DngSpec design = standardScene(96, 64);
    const auto file = writeFixture(design);
    // Applied in every variation below, so each one differs from the reference by a single option.
    const auto base = [](TIOParamsVals& p) { p.RAW_USECAMERAWB = true; };
    const auto reference = load(file, base);
    ASSERT_TRUE(reference.result.ok);
    const auto [gx, gy] = greyCentre(design);
    const MeanColour refGrey = meanAround(reference.bitmap, gx, gy);

    // Red scale 2 makes the grey reddish; a lower gamma exponent lifts it.
    auto redder = load(file, [&](TIOParamsVals& p) {
        base(p);
        p.RAW_REDSCALE = 2.0;
    });
    ASSERT_TRUE(redder.result.ok);
    const MeanColour redGrey = meanAround(redder.bitmap, gx, gy);
    // The red-blue gap is compared with the reference's own gap, so a small cast already present
    // there does not count as the effect of the red scale.
    EXPECT_GT(redGrey.r - redGrey.b, refGrey.r - refGrey.b + 15);

    auto lifted = load(file, [&](TIOParamsVals& p) {
        base(p);
        p.RAW_GAMMA = 0.45;
    });
    ASSERT_TRUE(lifted.result.ok);
    EXPECT_GT(luminance(meanAround(lifted.bitmap, gx, gy)), luminance(refGrey) + 10);

    // AHD and bilinear agree on flat patches but not along every edge.
    auto ahd = load(file, [&](TIOParamsVals& p) {
        base(p);
        p.RAW_QUICKINTERPOLATE = false;
    });
    ASSERT_TRUE(ahd.result.ok);
    // The flat patch has to stay within 3, but the whole pictures must differ. Without the second
    // check an ignored interpolation option would pass.
    EXPECT_NEAR(meanAround(ahd.bitmap, gx, gy).g, refGrey.g, 3);
    EXPECT_FALSE(ahd.bitmap.SameContent(reference.bitmap));
}

TEST_F(RawDecodeTest, AutoAdjustColorsStretchesTheLevels)
{
    DngSpec design = standardScene(96, 64);
    // Relies on the white patch being the first region of standardScene; with another order a
    // different patch would vanish and the picture would keep its bright end.
    design.regions.erase(design.regions.begin()); // no white patch: the picture stays dull
    // This load is complete before the second fixture is written, so it makes no difference
    // whether both use the same path.
    auto plain = load(writeFixture(design), [](TIOParamsVals& p) { p.RAW_USECAMERAWB = true; });
    auto adjusted = load(writeFixture(design), [](TIOParamsVals& p) {
        p.RAW_USECAMERAWB = true;
        p.RAW_AUTOADJUSTCOLORS = true;
    });
    ASSERT_TRUE(plain.result.ok && adjusted.result.ok);
    // Finds the lowest green value over the whole picture. Starting at 255 is enough because the
    // channel is 8 bits wide. Stretching should pull that minimum from above 10 down to 2 or less.
    auto darkest = [](const TIEBitmap& b) {
        int low = 255;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                low = std::min<int>(low, b.GetPixelRGB(x, y).g);
        return low;
    };
    EXPECT_GT(darkest(plain.bitmap), 10);
    EXPECT_LE(darkest(adjusted.bitmap), 2);
}

TEST_F(RawDecodeTest, TruncatedAndHostileFilesFailCleanly)
{
    const DngSpec design = standardScene(96, 64);
    const auto whole = buildDng(design);
    // The cuts run from an empty file, through 7 bytes, which is less than the 8-byte TIFF header,
    // to a file short of only its last 3000 bytes. The built file must be longer than 3000 bytes,
    // or the unsigned subtraction would wrap.
    const size_t cuts[] = {0, 7, 64, 2000, whole.size() / 2, whole.size() - 3000};
    for (size_t cut : cuts) {
        const auto path = m_dir / ("cut" + std::to_string(cut) + ".dng");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(cut));
        auto loaded = load(path, [](TIOParamsVals& p) { p.RAW_USECAMERAWB = true; });
        // Below 2000 bytes the load has to fail with a message. From 2000 on either outcome is
        // accepted, but a failure must never leave a partial bitmap behind.
        if (cut < 2000) {
            EXPECT_FALSE(loaded.result.ok) << "cut at " << cut;
            EXPECT_FALSE(loaded.result.message.empty());
        }
        if (!loaded.result.ok) {
            EXPECT_TRUE(loaded.bitmap.IsEmpty()) << "cut at " << cut;
        }
    }
    // A header claiming an absurd size is refused before anything is allocated for it.
    auto huge = whole;
    const uint32_t claimed = 1u << 30;
    // IFD0 entries for width/height are longs; patch every 256/257 entry in the file.
    for (size_t i = 8; i + 12 <= huge.size(); i += 2) {
        // An IFD entry is 12 bytes: tag, type, count, then the value at offset 8. Scanning at even
        // offsets instead of following the directory reaches sub-directories too. Type 4 is a long
        // and the count must be 1. The claimed 1 << 30 is written low byte first, as 00 00 00 40.
        // The loop bound keeps the last value byte inside the file.
        const uint16_t tag = uint16_t(huge[i] | huge[i + 1] << 8);
        const uint16_t type = uint16_t(huge[i + 2] | huge[i + 3] << 8);
        if ((tag == 256 || tag == 257) && type == 4 && huge[i + 4] == 1 && huge[i + 5] == 0) {
            for (int k = 0; k < 4; ++k)
                huge[i + 8 + k] = uint8_t(claimed >> (8 * k));
        }
    }
    const auto path = m_dir / "huge.dng";
    std::ofstream(path, std::ios::binary)
        .write(
            reinterpret_cast<const char*>(huge.data()), static_cast<std::streamsize>(huge.size()));
    auto loaded = load(path);
    EXPECT_FALSE(loaded.result.ok);
    EXPECT_TRUE(loaded.bitmap.IsEmpty());
}

// The content is a valid JPEG that an ordinary reader could open. The .cr2 name must still lead to
// an error with a message, not to the JPEG being loaded as if it were the RAW picture.
TEST_F(RawDecodeTest, NonRawContentWithRawNameFails)
{
    const auto path = m_dir / "not_raw.cr2";
    const auto jpeg = encodeJpeg(std::vector<uint8_t>(16 * 16 * 3, 128), 16, 16, 90);
    std::ofstream(path, std::ios::binary)
        .write(
            reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    auto loaded = load(path);
    EXPECT_FALSE(loaded.result.ok);
    EXPECT_FALSE(loaded.result.message.empty());
}

} // namespace
} // namespace pelmora::test
