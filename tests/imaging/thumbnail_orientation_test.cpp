// Thumbnails show pictures the way they were taken, whatever orientation the file stores.
#include "core/ie_bitmap.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/thumbnail.h"
#include "tests/support/oriented_pictures.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using test::RgbPicture;

// Flattens the bitmap row by row from the top, three bytes per pixel and no padding, the layout of
// the pictures it is compared with.
RgbPicture toPicture(const TIEBitmap& bitmap)
{
    RgbPicture p {bitmap.Width(), bitmap.Height(), {}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const TRGB c = bitmap.GetPixelRGB(x, y);
            p.rgb.insert(p.rgb.end(), {c.r, c.g, c.b});
        }
    return p;
}

class ThumbnailOrientationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IEFileFormatsRestoreBuiltins();
        if (!test::haveProgram("convert") || !test::haveProgram("exiftool"))
            GTEST_SKIP() << "ImageMagick and exiftool make the pictures";
    }
    // Runs after skipped tests too, so the registry is left with the built-in formats in any case.
    void TearDown() override { IEFileFormatsRestoreBuiltins(); }

    test::TempDir m_dir;
};

TEST_F(ThumbnailOrientationTest, EveryOrientationAndSourceComesUpright)
{
    // The main picture in blocks of 16 pixels, the embedded thumbnail in blocks of 8: the size
    // of the result tells which of the two the thumbnail was made from.
    const RgbPicture upright = test::blockPicture(3, 2, 16);
    const RgbPicture smallUpright = test::blockPicture(3, 2, 8);
    // The eight orientation values that Exif defines, including the mirrored ones.
    for (int v = 1; v <= 8; ++v) {
        const std::string n = std::to_string(v);
        const auto tiff = m_dir / ("o" + n + ".tif");
        const auto jpeg = m_dir / ("o" + n + ".jpg");
        const auto withThumbnail = m_dir / ("t" + n + ".jpg");
        const auto embedded = m_dir / ("e" + n + ".jpg");
        // The pixels are laid out so that applying orientation v brings back the upright picture.
        const RgbPicture stored = test::storedForOrientation(upright, v);
        test::writeOrientedFile(tiff, stored, v);
        test::writeOrientedFile(jpeg, stored, v);
        test::writeOrientedFile(withThumbnail, stored, v);
        // The pixels are turned for v, but 0 is passed where the other files get v. The thumbnail
        // comes out upright only if the orientation of the picture around it is applied.
        test::writeOrientedFile(embedded, test::storedForOrientation(smallUpright, v), 0);
        int status = 0;
        // The whole argument is quoted because the shell would read its "<" as a redirection. It
        // is exiftool's way of taking a tag's value from a file.
        test::runCommand("exiftool -q -overwrite_original "
                + test::shellQuote("-ThumbnailImage<=" + embedded.string()) + " "
                + test::shellQuote(withThumbnail.string()),
            &status);
        ASSERT_EQ(status, 0);

        // Expected is a reference to one of the two upright pictures, which outlive the table. The
        // TIFF must match exactly; the JPEGs may be off by 24 through lossy compression.
        const struct {
            std::filesystem::path path;
            const RgbPicture& expected;
            int block;
            int tolerance;
        } cases[] = {
            {tiff, upright, 16, 0},
            {jpeg, upright, 16, 24},
            {withThumbnail, smallUpright, 8, 24},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path.filename().string());
            TIEBitmap thumbnail;
            // 150 is larger than either picture, so neither is scaled and the size still shows
            // which was used.
            ASSERT_TRUE(IEMakeThumbnail(c.path.string(), 150, thumbnail).ok);
            const RgbPicture shown = toPicture(thumbnail);
            // The sizes have to agree before blocks are compared at the same positions; a missed
            // quarter turn already fails here.
            ASSERT_EQ(shown.width, c.expected.width);
            ASSERT_EQ(shown.height, c.expected.height);
            EXPECT_LE(test::blockCentreDifference(shown, c.expected, c.block), c.tolerance);
        }
    }
}

} // namespace
} // namespace pelmora
