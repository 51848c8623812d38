/*
 * Drives a viewer session the way a user does: load a picture, correct it, undo, prepare a save
 * and write it. Saved files are judged by loading them again and with ImageMagick and exiftool. A
 * save takes two calls in order: PrepareSave puts the options into the session's params, then
 * Write makes the file from the current picture and those params. The params outlive a save, so
 * what one preparation removes is also missing from the next. The raw tests develop small DNG
 * files they build themselves and are skipped when the rawlib plug-in did not load.
 */
#include "convert/viewer_session.h"

#include "core/pelmora_error.h"
#include "metadata/io_params_keys.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "rawplugin/preview_size_request.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pelmora::test {
namespace {

// A picture with colour and edges, so that every correction changes it.
std::filesystem::path writeScene(const TempDir& dir, const std::string& name = "scene.tif")
{
    const auto path = dir / name;
    // The picture is wider than high, so a quarter turn shows in its size. Tests below count on 48
    // by 32.
    writeBytes(path, buildRgbTiff(renderScene(standardScene(), 48, 32), 48, 32));
    return path;
}

// Takes a snapshot to compare with later; it stays as it was while the session goes on changing
// its own bitmap.
TIEBitmap copyOf(const TIEBitmap& bitmap)
{
    return TIEBitmap(bitmap);
}

ViewerSaveOptions userOptions()
{
    ViewerSaveOptions options;
    options.quality = 35;
    options.optimizeHuffman = false;
    options.tiffCompressionIndex = 5; // LZW
    options.userFields = {"(c) Kim", "김작가", "Title T", "Subject S", "kw1;kw2", "A comment"};
    return options;
}

std::string exiftoolTag(const std::filesystem::path& file, const std::string& tag)
{
    // With -s3 exiftool prints the bare value and a line end, and nothing at all for a tag the
    // file lacks. That is why expected values end in \n and a missing tag compares equal to an
    // empty string.
    return runCommand("exiftool -s3 -charset utf8 -" + tag + " " + shellQuote(file.string()));
}

// Undo goes back one step and no further. After contrast and then gamma, the first Undo returns
// the contrast picture, and a second one changes nothing instead of reaching the loaded picture.
TEST(ViewerSessionTest, UndoRevertsOnlyTheLastCorrection)
{
    TempDir dir;
    ViewerSession session(writeScene(dir).string());
    ASSERT_TRUE(session.Load()) << session.LastError();
    EXPECT_FALSE(session.CanUndo()); // nothing from before the load can come back
    const TIEBitmap loaded = copyOf(session.Bitmap());
    session.Contrast(60);
    const TIEBitmap first = copyOf(session.Bitmap());
    EXPECT_FALSE(first.SameContent(loaded));
    session.Gamma(2.2);
    EXPECT_FALSE(session.Bitmap().SameContent(first));
    session.Undo();
    EXPECT_TRUE(session.Bitmap().SameContent(first));
    session.Undo();
    EXPECT_TRUE(session.Bitmap().SameContent(first));
    EXPECT_FALSE(session.Bitmap().SameContent(loaded));
}

TEST(ViewerSessionTest, EveryCorrectionChangesThePictureAndCanBeUndone)
{
    TempDir dir;
    ViewerSession session(writeScene(dir).string());
    ASSERT_TRUE(session.Load());
    // The corrections run one after the other on the same session, and each is undone before the
    // next. A failed undo would therefore also change the starting point of the entries after it.
    const std::pair<const char*, std::function<void()>> corrections[] = {
        {"rotate left", [&] { session.RotateLeft(); }},
        {"rotate right", [&] { session.RotateRight(); }},
        {"auto white", [&] { session.AutoWhiteBalance(); }},
        {"gray", [&] { session.Gray(); }},
        {"sharpen at 1", [&] { session.Sharpen(1); }},
        {"contrast at 0", [&] { session.Contrast(0); }},
        {"tint", [&] { session.Tint(90); }},
        {"gamma", [&] { session.Gamma(3.0); }},
    };
    for (const auto& [name, apply] : corrections) {
        const TIEBitmap before = copyOf(session.Bitmap());
        apply();
        // A step can be undone even when it left the pixels alone, as contrast 0 may do.
        EXPECT_TRUE(session.CanUndo()) << name;
        // Contrast 0 runs the operation all the same; it may leave the pixels as they were.
        if (std::string(name) != "contrast at 0") {
            EXPECT_FALSE(session.Bitmap().SameContent(before)) << name;
        }
        session.Undo();
        EXPECT_TRUE(session.Bitmap().SameContent(before)) << name;
    }
    // The loop has undone everything, so the picture is 48 by 32 again and one quarter turn gives
    // 32 by 48.
    session.RotateLeft();
    EXPECT_EQ(session.Bitmap().Width(), 32);
    EXPECT_EQ(session.Bitmap().Height(), 48);
}

TEST(ViewerSessionTest, SavesJpegAndTiffWithTheGivenOptionsAndUserFields)
{
    TempDir dir;
    ViewerSession session(writeScene(dir).string());
    ASSERT_TRUE(session.Load());
    // Stands for a value read from a camera file. It is set in the params only, so finding it in
    // the saved JPEG shows that Write takes metadata from there.
    session.Params().EXIF_MAKE = "Pelmora";
    const ViewerSaveOptions options = userOptions();

    session.PrepareSave(ViewerSaveFormat::Jpeg, options, false);
    EXPECT_EQ(session.Params().JPEG_QUALITY, 35);
    EXPECT_FALSE(session.Params().JPEG_OPTIMALHUFFMAN);
    EXPECT_EQ(session.Params().JPEG_COLORSPACE, TIOJPEGColorspace::ioJPEG_RGB);
    // The extension is added only to a name that has none: "out" becomes "out.jpg" here, while
    // "x.png" below keeps its name even for a TIFF save.
    const auto jpeg = ViewerSession::WithDefaultExtension(dir / "out", ViewerSaveFormat::Jpeg);
    EXPECT_EQ(jpeg.filename(), "out.jpg");
    session.Write(jpeg, ViewerSaveFormat::Jpeg);

    // The same session is prepared a second time for another format, without a new load in
    // between.
    session.PrepareSave(ViewerSaveFormat::Tiff, options, false);
    const auto tiff = ViewerSession::WithDefaultExtension(dir / "out", ViewerSaveFormat::Tiff);
    EXPECT_EQ(tiff.filename(), "out.tif");
    session.Write(tiff, ViewerSaveFormat::Tiff);
    EXPECT_EQ(ViewerSession::WithDefaultExtension(dir / "x.png", ViewerSaveFormat::Tiff).filename(),
        "x.png");

    TImageIO back;
    ASSERT_TRUE(back.LoadFromFile(jpeg.string())) << back.LastError();
    EXPECT_EQ(back.Bitmap().Width(), 48);
    EXPECT_EQ(back.Params().EXIF_MAKE, "Pelmora");
    EXPECT_EQ(back.Params().EXIF_SOFTWARE, "Pelmora v1.1 - RAW image file convert");
    EXPECT_EQ(back.Params().EXIF_COPYRIGHT, "(c) Kim");
    // The XP fields hold wide text, so they are converted before the comparison with the UTF-8
    // literals.
    EXPECT_EQ(WideToSystemText(back.Params().EXIF_XPAUTHOR), "김작가");
    EXPECT_EQ(WideToSystemText(back.Params().EXIF_XPCOMMENT), "A comment");
    if (haveProgram("identify")) {
        // ImageMagick works out %Q from the quantization tables in the file, so 35 here means the
        // quality reached the encoder and not only the params.
        EXPECT_EQ(
            runCommand("identify -format %Q " + shellQuote(jpeg.string()) + " 2>/dev/null"), "35");
        EXPECT_EQ(
            runCommand("identify -format %C " + shellQuote(tiff.string()) + " 2>/dev/null"), "LZW");
    }
    if (haveProgram("exiftool")) {
        EXPECT_EQ(exiftoolTag(tiff, "XPAuthor"), "김작가\n");
        EXPECT_EQ(exiftoolTag(tiff, "XPKeywords"), "kw1;kw2\n");
        EXPECT_EQ(exiftoolTag(jpeg, "XPSubject"), "Subject S\n");
    }
}

// Passing true to PrepareSave removes the metadata from the session's own params, not from a copy
// made for one file. Make and Model therefore stay empty after a later preparation that passes
// false. The user fields and the software name come from the preparation itself, so the saved file
// does have them.
TEST(ViewerSessionTest, DroppedMetadataStaysDroppedAfterACancelledSave)
{
    TempDir dir;
    ViewerSession session(writeScene(dir).string());
    ASSERT_TRUE(session.Load());
    session.Params().EXIF_MAKE = "Pelmora";
    session.Params().EXIF_MODEL = "Test Camera";
    // "EXIF 삭제" ticked, dialog cancelled: the preparation stays.
    session.PrepareSave(ViewerSaveFormat::Jpeg, userOptions(), true);
    // Then saved with the box unticked.
    session.PrepareSave(ViewerSaveFormat::Jpeg, userOptions(), false);
    const auto out = dir / "kept.jpg";
    session.Write(out, ViewerSaveFormat::Jpeg);

    TImageIO back;
    ASSERT_TRUE(back.LoadFromFile(out.string()));
    EXPECT_TRUE(back.Params().EXIF_MAKE.empty());
    EXPECT_TRUE(back.Params().EXIF_MODEL.empty());
    EXPECT_EQ(back.Params().EXIF_COPYRIGHT, "(c) Kim");
    EXPECT_EQ(WideToSystemText(back.Params().EXIF_XPTITLE), "Title T");
    if (haveProgram("exiftool")) {
        EXPECT_EQ(exiftoolTag(out, "Make"), "");
        EXPECT_EQ(exiftoolTag(out, "Software"), "Pelmora v1.1 - RAW image file convert\n");
    }
}

TEST(ViewerSessionTest, AFailedWriteThrowsAndTheSessionGoesOn)
{
    TempDir dir;
    ViewerSession session(writeScene(dir).string());
    ASSERT_TRUE(session.Load());
    session.PrepareSave(ViewerSaveFormat::Jpeg, userOptions(), false);
    // The folder "missing" does not exist. Write has to throw and must not create the folder on
    // the way.
    EXPECT_THROW(session.Write(dir / "missing" / "x.jpg", ViewerSaveFormat::Jpeg), std::exception);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // No second PrepareSave is needed: the failed Write leaves the picture and the prepared params
    // usable.
    session.Write(dir / "ok.jpg", ViewerSaveFormat::Jpeg);
    EXPECT_TRUE(std::filesystem::exists(dir / "ok.jpg"));
}

TEST(ViewerSessionTest, AFileThatCannotBeReadGivesItsReason)
{
    TempDir dir;
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the session opens the file.
    std::ofstream(dir / "bad.jpg") << "not a picture";
    ViewerSession session((dir / "bad.jpg").string());
    EXPECT_FALSE(session.Load());
    EXPECT_FALSE(session.LastError().empty());
    // After a failed load there is no picture at all, rather than a partly filled one.
    EXPECT_TRUE(session.Bitmap().IsEmpty());
}

TEST(ViewerSessionTest, OpenerSettingsLimitTheBrightnessLikeTheField)
{
    struct Case {
        RawSettings settings;
        bool autoWB;
        bool cameraWB;
        double bright;
    };
    // Brightness is held between 1 and 100 and rounded to one decimal: 0.5 becomes 1.0, 250
    // becomes 100.0 and 2.26 becomes 2.3. When the first two flags are both set, automatic white
    // balance wins. With only the first set, neither the automatic nor the camera balance is on.
    const Case cases[] = {
        {RawSettings {}, false, true, 1.0}, // no settings file
        {RawSettings {true, true, false, 1.5, true, {}}, true, false,
            1.5}, // dwb and awb: automatic
        {RawSettings {true, false, false, 0.5, true, {}}, false, false, 1.0},
        {RawSettings {false, false, true, 250, true, {}}, false, true, 100.0},
        {RawSettings {false, false, true, 2.26, true, {}}, false, true, 2.3},
    };
    for (const Case& c : cases) {
        // A new session for each case keeps the flags of one case from hiding a missing assignment
        // in the next.
        ViewerSession session;
        // The returned number and RAW_BRIGHT have to agree, so a caller can show the result and
        // know that the development uses the same value.
        EXPECT_DOUBLE_EQ(session.ApplyOpenerSettings(c.settings), c.bright);
        EXPECT_EQ(session.Params().RAW_USEAUTOWB, c.autoWB);
        EXPECT_EQ(session.Params().RAW_USECAMERAWB, c.cameraWB);
        EXPECT_DOUBLE_EQ(session.Params().RAW_BRIGHT, c.bright);
    }
}

TEST(ViewerSessionTest, RawSettingsFileRoundTripsTheChoice)
{
    TempDir dir;
    ViewerSession session(writeScene(dir, "IMG_1.tif").string());
    ASSERT_TRUE(session.Load());
    const auto file = session.WriteRawSettingsFile(RawWhiteBalance::Automatic, 2.5);
    // The settings file lies beside the picture and takes its name, with the extension replaced by
    // .pmz.
    EXPECT_EQ(file, dir / "IMG_1.pmz");
    // ReadRawSettings is given the path of the picture, not of the settings file, and finds the
    // .pmz from it.
    const RawSettings read = ReadRawSettings(session.File());
    EXPECT_EQ(read.whiteBalance(), RawWhiteBalance::Automatic);
    EXPECT_DOUBLE_EQ(read.bright, 2.5);
    EXPECT_EQ(ViewerSession::RawSettingsSavedText("/p/IMG_1.CR2", "/p/IMG_1.pmz"),
        "'/p/IMG_1.CR2' 파일의 RAW 설정 파일을 생성하였습니다.\n\nRAW 설정 파일은 '/p/IMG_1.pmz' "
        "입니다.");
}

// Loads the raw plug-in once for the whole suite. Each test looks at s_loaded first and skips
// itself when the plug-in is not there.
class ViewerSessionRawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_loaded = IERegisterExtIOPluginFrom(PELMORA_BIN_DIR, "rawlib").loaded;
    }
    static bool s_loaded;
};
bool ViewerSessionRawTest::s_loaded = false;

TEST_F(ViewerSessionRawTest, RawApplyDevelopsTheFileAgainWithTheChoice)
{
    if (!s_loaded)
        GTEST_SKIP() << "rawlib.so is not built";
    TempDir dir;
    const DngSpec design = standardScene(96, 64);
    writeDng(dir / "shot.dng", design);
    ViewerSession session((dir / "shot.dng").string());
    // Default settings choose the camera's white balance at brightness 1.0, as the first case of
    // the opener test shows.
    session.ApplyOpenerSettings(RawSettings {});
    ASSERT_TRUE(session.Load()) << session.LastError();
    const auto [gx, gy] = greyCentre(design);
    const TRGB camera = session.Bitmap().GetPixelRGB(gx, gy);
    // With the camera's balance the grey patch comes out nearly neutral. This is the reference for
    // the two developments below.
    EXPECT_NEAR(camera.r, camera.b, 6);
    // Leaves a correction behind on purpose: ApplyRaw has to start from the file again, so both
    // the grey picture and its undo step must be gone afterwards.
    session.Gray();

    ASSERT_TRUE(session.ApplyRaw(RawWhiteBalance::Default, 1.0));
    EXPECT_FALSE(session.CanUndo());
    EXPECT_FALSE(session.Params().RAW_USEAUTOWB);
    EXPECT_FALSE(session.Params().RAW_USECAMERAWB);
    const TRGB daylight = session.Bitmap().GetPixelRGB(gx, gy);
    EXPECT_GT(daylight.r, daylight.b + 15); // the shot's warm light is left in
    EXPECT_EQ(session.Params().EXIF_MAKE, "Pelmora");

    ASSERT_TRUE(session.ApplyRaw(RawWhiteBalance::Automatic, 1.5));
    EXPECT_TRUE(session.Params().RAW_USEAUTOWB);
    EXPECT_FALSE(session.Params().RAW_USECAMERAWB);
    EXPECT_DOUBLE_EQ(session.Params().RAW_BRIGHT, 1.5);
    const TRGB brighter = session.Bitmap().GetPixelRGB(gx, gy);
    // The reference was developed at brightness 1.0, so 1.5 has to lift the green of the same
    // patch.
    EXPECT_GT(brighter.g, camera.g + 10);
}

// A RAW whose image data cannot be read shows the camera's preview at its own size, and says
// so; without a preview the load fails with the development's reason.
TEST_F(ViewerSessionRawTest, UnreadableRawDataFallsBackToTheEmbeddedPreview)
{
    if (!s_loaded)
        GTEST_SKIP() << "rawlib.so is not built";
    TempDir dir;
    DngSpec broken = standardScene(96, 64);
    broken.previewWidth = 1296;
    broken.previewHeight = 800;
    // Without the EXIF thumbnail, the 1296 by 800 preview is the one embedded picture left to
    // show.
    broken.withExifThumbnail = false;
    broken.imageDataMissing = true;
    writeDng(dir / "broken.dng", broken);
    // Copied after imageDataMissing was set, so this file has neither readable image data nor a
    // preview.
    DngSpec bare = broken;
    bare.withPreview = false;
    writeDng(dir / "bare.dng", bare);
    writeDng(dir / "fine.dng", standardScene(96, 64));

    struct Case {
        const char* file;
        bool ok;
        bool preview;
        int width;
    };
    const Case cases[] = {
        {"broken.dng", true, true, 1296},
        {"fine.dng", true, false, 96}, // the next picture develops as before
        {"bare.dng", false, false, 0}, // nothing to fall back on
        {"broken.dng", true, true, 1296},
    };
    // One session goes through all the files, so anything a fallback or a failure leaves behind
    // would show in the next row. The list ends with broken.dng because the checks after the loop
    // work on its preview.
    ViewerSession session;
    session.ApplyOpenerSettings(RawSettings {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        session.SetFile((dir / c.file).string());
        EXPECT_EQ(session.Load(), c.ok) << session.LastError();
        EXPECT_EQ(session.ShowsEmbeddedPreview(), c.preview);
        EXPECT_EQ(session.Bitmap().Width(), c.width);
        // The reason has to name the image data, which is what failed first, and not the missing
        // preview. A successful fallback leaves no error text.
        if (!c.ok)
            EXPECT_NE(session.LastError().find("image data"), std::string::npos)
                << session.LastError();
        else
            EXPECT_TRUE(session.LastError().empty()) << session.LastError();
        // The preview request is the fallback's own: the record keeps the caller's choice.
        EXPECT_FALSE(session.Params().RAW_GETEXIFTHUMBNAIL);
        // The request is read here without going through the session, so one left set would
        // outlast the load that made it.
        EXPECT_FALSE(IEPreviewSizeRequest::current().has_value());
    }
    EXPECT_EQ(session.Params().EXIF_MAKE, "Pelmora");
    const auto [rx, ry] = redCentre(broken);
    // The patch position belongs to the 96 by 64 design and is scaled to the preview by 13.5
    // across and 12.5 down. Multiplying before dividing keeps the half: x = 10 gives 135, while
    // 1296 / 96 taken first would give 13 and then 130.
    const TRGB red = session.Bitmap().GetPixelRGB(rx * 1296 / 96, ry * 800 / 64);
    EXPECT_GT(red.r, 150);
    EXPECT_GT(red.r, 2 * red.g);

    // Corrections work on the preview, and a save writes it with the camera's metadata.
    const TIEBitmap before(session.Bitmap());
    session.Contrast(40);
    EXPECT_FALSE(session.Bitmap().SameContent(before));
    session.PrepareSave(ViewerSaveFormat::Jpeg, userOptions(), false);
    session.Write(dir / "out.jpg", ViewerSaveFormat::Jpeg);
    // The saved size is the preview's own, not the 96 by 64 of the raw design.
    EXPECT_EQ(exiftoolTag(dir / "out.jpg", "ImageSize"), "1296x800\n");
    EXPECT_EQ(exiftoolTag(dir / "out.jpg", "Make"), "Pelmora\n");
}

} // namespace
} // namespace pelmora::test
