// The viewer works on the picture as it is shown (upright) and, for a 16-bit TIFF output, at
// 16 bits per sample.
#include "convert/viewer_session.h"
#include "tests/support/libtiff_decode.h"
#include "tests/support/oriented_pictures.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pelmora::test {
namespace {

// EXIF values 5, 6 and 7 store the picture with width and height swapped, so a load that skipped
// the turn would already fail on the width; 1 is the control that needs no turn.
TEST(ViewerOrientation, PicturesAreShownUprightAndSavedWithoutATurnLeft)
{
    if (!haveProgram("convert") || !haveProgram("exiftool"))
        GTEST_SKIP() << "ImageMagick and exiftool make and judge the pictures";
    TempDir dir;
    const RgbPicture upright = blockPicture(3, 2, 8);
    for (int orientation : {1, 5, 6, 7}) {
        SCOPED_TRACE(orientation);
        const auto source = dir / ("o" + std::to_string(orientation) + ".tif");
        writeOrientedFile(source, storedForOrientation(upright, orientation), orientation);
        ViewerSession session(source.string());
        ASSERT_TRUE(session.Load()) << session.LastError();
        EXPECT_EQ(session.Bitmap().Width(), upright.width);
        // The pixels are upright after Load, so the tag has to say 1. With the old value kept, the
        // saved file would be turned a second time by any program that follows the tag.
        EXPECT_EQ(session.Params().EXIF_ORIENTATION, 1);
        session.RotateRight(); // the shown picture turns clockwise
        session.PrepareSave(ViewerSaveFormat::Tiff, ViewerSaveOptions {}, false);
        const auto saved = dir / ("saved" + std::to_string(orientation) + ".tif");
        session.Write(saved, ViewerSaveFormat::Tiff);
        // A count of -1 counter-clockwise is one turn clockwise, which matches the single
        // RotateRight above.
        EXPECT_EQ(blockCentreDifference(
                      magickAutoOriented(saved), turnedCounterClockwise(upright, -1), 8),
            0);
        EXPECT_EQ(exiftoolOrientation(saved), 1);
    }
}

TEST(ViewerDepth, ASixteenBitSessionSavesSixteenBitTiffs)
{
    if (!haveProgram("convert"))
        GTEST_SKIP() << "ImageMagick writes the 16-bit source";
    TempDir dir;
    const auto source = dir / "ramp16.png";
    int status = 0;
    // The png48 prefix makes ImageMagick write 16 bits for each of red, green and blue.
    runCommand("MAGICK_THREAD_LIMIT=1 convert -size 60x1000 gradient:#102030-#F0E0D0 -depth 16 "
            + shellQuote("png48:" + source.string()),
        &status);
    ASSERT_EQ(status, 0);
    ViewerSession session(source.string());
    // The depth is chosen before Load, and the bitmap that Load makes is then ie48RGB.
    session.SetSixteenBits(true);
    ASSERT_TRUE(session.Load()) << session.LastError();
    EXPECT_EQ(session.Bitmap().PixelFormat(), TIEPixelFormat::ie48RGB);
    // The correction sits between load and save, so the level count below also fails if a
    // correction falls back to 8 bits.
    session.Contrast(20);
    ViewerSaveOptions options;
    options.tiffCompressionIndex = 9; // ZIP
    options.tiffDepth = 16;
    session.PrepareSave(ViewerSaveFormat::Tiff, options, false);
    session.Write(dir / "deep.tif", ViewerSaveFormat::Tiff);
    const LibtiffPicture deep = decodeWithLibtiff(dir / "deep.tif");
    ASSERT_TRUE(deep.ok) << deep.error;
    EXPECT_EQ(deep.bitsPerSample, 16);
    EXPECT_EQ(deep.predictor, 2);
    EXPECT_GT(deep.distinctValues(1), 500u); // 1000 rows of a ramp; 8 bits hold 256 levels

    // The same session saved with the 8-bit choice, or as JPEG's compression, gives 8 bits.
    for (int compression : {9, 7}) {
        // Compression 9 asks for 8 bits and gets them. Compression 7 asks for 16 and still gives
        // 8, so there the compression decides over the depth.
        options.tiffDepth = compression == 9 ? 8 : 16;
        options.tiffCompressionIndex = compression;
        // Loading again starts each round from the file, without the contrast change or anything
        // the previous save left behind.
        ASSERT_TRUE(session.Load());
        session.PrepareSave(ViewerSaveFormat::Tiff, options, false);
        session.Write(dir / "shallow.tif", ViewerSaveFormat::Tiff);
        EXPECT_EQ(decodeWithLibtiff(dir / "shallow.tif").bitsPerSample, 8) << compression;
    }
}

} // namespace
} // namespace pelmora::test
