#include "tests/rawplugin/raw_plugin_fixture.h"

#include "rawplugin/preview_size_request.h"

namespace pelmora::test {
namespace {

using RawThumbnailTest = RawPluginTest;

DngSpec withLargePreview()
{
    DngSpec design = standardScene(96, 64);
    design.previewWidth = 1296;
    design.previewHeight = 800;
    design.withExifThumbnail = false;
    return design;
}

TEST_F(RawThumbnailTest, ThumbnailRequestAnswersTheReducedPreview)
{
    const DngSpec design = withLargePreview();
    auto loaded = load(writeFixture(design), {}, TIEReadWhat::Thumbnail);
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    // Reduced by the decoder's 1/2 step: 648 x 400 keeps the long side at or above 640.
    EXPECT_EQ(loaded.bitmap.Width(), 648);
    EXPECT_EQ(loaded.bitmap.Height(), 400);
    const MeanColour red = meanAround(loaded.bitmap, 648 * 3 / 8, 400 / 4, 5);
    EXPECT_GT(red.r, 150);
    EXPECT_GT(red.r, 2 * red.g);
    // A thumbnail request leaves the caller's own choice alone.
    EXPECT_FALSE(loaded.params->RAW_GETEXIFTHUMBNAIL);
}

TEST_F(RawThumbnailTest, PreviewIsTurnedUprightAndTagBecomesOne)
{
    DngSpec design = withLargePreview();
    design.orientation = 6;
    auto loaded = load(writeFixture(design), {}, TIEReadWhat::Thumbnail);
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    EXPECT_EQ(loaded.bitmap.Width(), 400);
    EXPECT_EQ(loaded.bitmap.Height(), 648);
    EXPECT_GT(luminance(meanAround(loaded.bitmap, 360, 40, 5)), 230); // white patch, top right
    EXPECT_EQ(loaded.params->EXIF_ORIENTATION, 1);
}

TEST_F(RawThumbnailTest, FullReadWithRawGetExifThumbnailUsesThePreview)
{
    const DngSpec design = withLargePreview();
    auto loaded
        = load(writeFixture(design), [](TIOParamsVals& p) { p.SetRAW_GetExifThumbnail(true); });
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    EXPECT_EQ(loaded.bitmap.Width(), 648);
}

TEST_F(RawThumbnailTest, ExifThumbnailIsPreferredWhenPresent)
{
    DngSpec design = withLargePreview();
    design.withExifThumbnail = true;
    auto loaded = load(writeFixture(design), {}, TIEReadWhat::Thumbnail);
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    EXPECT_EQ(loaded.bitmap.Width(), 160);
    EXPECT_EQ(loaded.bitmap.Height(), 160 * 64 / 96);
}

TEST_F(RawThumbnailTest, ExifThumbnailOfATurnedCameraComesUpright)
{
    DngSpec design = withLargePreview();
    design.withExifThumbnail = true;
    design.orientation = 6;
    auto loaded = load(writeFixture(design), {}, TIEReadWhat::Thumbnail);
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    EXPECT_EQ(loaded.bitmap.Width(), 160 * 64 / 96);
    EXPECT_EQ(loaded.bitmap.Height(), 160);
    const int w = loaded.bitmap.Width();
    EXPECT_GT(luminance(meanAround(loaded.bitmap, w - 8, 10, 3)), 200); // white patch, top right
    EXPECT_LT(luminance(meanAround(loaded.bitmap, 8, 10, 3)), 150);     // the grey background
}

TEST_F(RawThumbnailTest, WithoutAnyPreviewTheRawIsDeveloped)
{
    DngSpec design = standardScene(96, 64);
    design.withPreview = false;
    design.withExifThumbnail = false;
    auto loaded = load(writeFixture(design), {}, TIEReadWhat::Thumbnail);
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    EXPECT_EQ(loaded.bitmap.Width(), 96);
    EXPECT_EQ(loaded.bitmap.Height(), 64);
}

// A view that asks for a preview of its own size passes a small one over for a half-size
// development, but takes it when that development cannot be had: the image data is damaged or
// missing. Every preview is read at its own size.
TEST_F(RawThumbnailTest, ASmallPreviewPassedOverStandsInWhenTheDevelopmentFails)
{
    struct Case {
        const char* name;
        bool dataMissing;
        int width; // what the read answers
    };
    const Case cases[] = {
        {"fine.dng", false, 96}, // the development
        {"broken.dng", true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DngSpec design = standardScene(96, 64);
        design.previewWidth = 40;
        design.previewHeight = 26;
        design.withExifThumbnail = false;
        design.imageDataMissing = c.dataMissing;
        const auto file = writeFixture(design, c.name);
        const IEPreviewSizeRequest everyPixel(0);
        auto loaded = load(file, [](TIOParamsVals& p) { p.SetRAW_GetExifThumbnail(true); });
        ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
        EXPECT_EQ(loaded.bitmap.Width(), c.width);
    }
    // Without a preview the failed development is the answer, with its reason.
    DngSpec bare = standardScene(96, 64);
    bare.withPreview = false;
    bare.withExifThumbnail = false;
    bare.imageDataMissing = true;
    const IEPreviewSizeRequest everyPixel(0);
    auto loaded = load(
        writeFixture(bare, "bare.dng"), [](TIOParamsVals& p) { p.SetRAW_GetExifThumbnail(true); });
    EXPECT_FALSE(loaded.result.ok);
    EXPECT_NE(loaded.result.message.find("image data"), std::string::npos) << loaded.result.message;
}

} // namespace
} // namespace pelmora::test
