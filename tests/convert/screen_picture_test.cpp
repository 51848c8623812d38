// The picture full screen shows: a RAW's embedded preview with every pixel it has (or reduced
// by DCT steps no further than asked), a half-size development when there is none, upright;
// a JPEG decoded by DCT steps; the thumbnail path keeps its small preview.
#include "convert/screen_picture.h"

#include "core/ie_bitmap.h"
#include "imaging/thumbnail.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace pelmora;
using namespace pelmora::test;

namespace {

class ScreenPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_loaded = IERegisterExtIOPluginFrom(PELMORA_BIN_DIR, "rawlib").loaded;
    }
    void SetUp() override
    {
        if (!s_loaded)
            GTEST_SKIP() << "rawlib.so is not built";
    }
    static bool s_loaded;
    TempDir dir;
};
bool ScreenPicture::s_loaded = false;

struct Case {
    const char* what;
    bool withPreview;
    int orientation;
    int leastLongSide;
    int width; // of the picture shown
    int height;
};

TEST_F(ScreenPicture, ARawShowsItsLargestPreviewOrAHalfSizeDevelopmentUpright)
{
    // The sensor is 640 x 428; the preview 1600 x 1200 (another shape, so that its use shows).
    // Without one, the 160-pixel EXIF thumbnail is no picture for a screen.
    const Case cases[] = {
        {"preview, every pixel", true, 1, 0, 1600, 1200},
        {"preview, reduced no further than 700", true, 1, 700, 800, 600},
        {"preview, reduced no further than 1600", true, 1, 1600, 1600, 1200},
        {"preview of a camera held upright", true, 6, 0, 1200, 1600},
        {"no preview: half size", false, 1, 0, 320, 214},
        {"no preview, upright: half size", false, 8, 1920, 214, 320},
    };
    for (const Case& c : cases) {
        DngSpec design = standardScene(640, 428);
        design.withPreview = c.withPreview;
        design.previewWidth = 1600;
        design.previewHeight = 1200;
        design.orientation = c.orientation;
        const auto path = dir / (std::string("shot_") + std::to_string(&c - cases) + ".dng");
        writeDng(path, design);
        TIEBitmap picture;
        const TIEReadResult read = LoadScreenPicture(path.string(), c.leastLongSide, picture);
        ASSERT_TRUE(read.ok) << c.what << ": " << read.message;
        EXPECT_EQ(picture.Width(), c.width) << c.what;
        EXPECT_EQ(picture.Height(), c.height) << c.what;
    }
}

// Outside full screen nothing changes: the thumbnail of the same file is made from the preview
// reduced as before.
TEST_F(ScreenPicture, TheGridsThumbnailsStillComeFromTheSmallPreview)
{
    DngSpec design = standardScene(192, 128);
    design.previewWidth = 1600;
    design.previewHeight = 1200;
    design.withExifThumbnail = false;
    writeDng(dir / "shot.dng", design);
    {
        TIEBitmap full;
        ASSERT_TRUE(LoadScreenPicture((dir / "shot.dng").string(), 0, full).ok);
    }
    TIEBitmap thumbnail;
    ASSERT_TRUE(IEMakeThumbnail((dir / "shot.dng").string(), 150, thumbnail).ok);
    EXPECT_EQ(thumbnail.Width(), 150);
    EXPECT_EQ(thumbnail.Height(), 113);
}

TEST_F(ScreenPicture, AJpegIsDecodedByDctStepsAndAFailureNamesTheFile)
{
    const auto rgb = renderScene(standardScene(), 2000, 1000);
    const auto bytes = encodeJpeg(rgb, 2000, 1000, 90);
    const auto path = dir / "big.jpg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    TIEBitmap picture;
    ASSERT_TRUE(LoadScreenPicture(path.string(), 400, picture).ok);
    EXPECT_EQ(picture.Width(), 500);
    ASSERT_TRUE(LoadScreenPicture(path.string(), 0, picture).ok);
    EXPECT_EQ(picture.Width(), 2000);

    std::ofstream(dir / "broken.jpg") << "not a picture";
    const TIEReadResult broken = LoadScreenPicture((dir / "broken.jpg").string(), 0, picture);
    EXPECT_FALSE(broken.ok);
    EXPECT_NE(broken.message.find("broken.jpg"), std::string::npos) << broken.message;
    EXPECT_TRUE(picture.IsEmpty());
}

} // namespace
