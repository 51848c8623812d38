/*
 * Loads and saves real files through TImageIO and checks the picture, the recorded parameters and
 * the error text. The fixture makes one 64 x 48 source picture per test and has ImageMagick's
 * convert derive the variants from it. A TImageIO keeps its Params from one load to the next:
 * options set by the caller persist, while values describing the file are replaced, so the order
 * of loads within a test matters. A separate test at the end covers which ImageMagick coders may
 * read at all.
 */
#include "core/pelmora_error.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_io.h"
#include "imaging/magick_reader.h"
#include "tests/imaging/imaging_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pelmora {
namespace {

using test::shellQuote;
using test::TempDir;

class ImageIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IEFileFormatsRestoreBuiltins();
        // Skipping in SetUp also keeps the test body from running, so the tests need no check of
        // their own.
        if (!test::haveConvert())
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        m_source = test::makeSourcePicture(m_dir, 64, 48);
    }

    // Converts the source picture and returns the path of the result. The extension in name
    // selects the output format; options goes to the shell unquoted, so several options can be
    // passed and quoting special characters is left to the caller.
    std::string make(const std::string& name, const std::string& options)
    {
        const std::string path = (m_dir / name).string();
        test::runConvert(shellQuote(m_source.string()) + " " + options + " " + shellQuote(path));
        return path;
    }

    TempDir m_dir;
    std::filesystem::path m_source;
};

TEST_F(ImageIOTest, FailedLoadLeavesNoPictureAndNamesTheFile)
{
    TImageIO io;
    // A successful load comes first, so that a picture left over from it would be noticed after
    // the failure.
    ASSERT_TRUE(io.LoadFromFile(make("ok.png", "")));
    const std::string missing = (m_dir / "missing.jpg").string();
    EXPECT_FALSE(io.LoadFromFile(missing));
    EXPECT_TRUE(io.Aborting());
    EXPECT_TRUE(io.Bitmap().IsEmpty());
    // rfind with position 0 can only match at the very start, so the message has to begin with the
    // path.
    EXPECT_EQ(io.LastError().rfind(missing, 0), 0u) << io.LastError();
    EXPECT_THROW(io.LoadFromFileOrThrow(missing), PelmoraError);

    const std::string unknown = (m_dir / "picture.xyz").string();
    std::filesystem::copy_file(m_source, unknown);
    EXPECT_FALSE(io.LoadFromFile(unknown)) << "content never decides the format";

    // These extensions are registered, yet loading such files has to fail with an explanation; the
    // test looks just for its opening parenthesis.
    for (const char* name : {"v.emf", "v.iev", "v.lyr", "v.all"}) {
        std::ofstream((m_dir / name).string()) << "anything";
        EXPECT_FALSE(io.LoadFromFile((m_dir / name).string()));
        EXPECT_NE(io.LastError().find("("), std::string::npos) << io.LastError();
    }
}

TEST_F(ImageIOTest, TheNamedCoderAloneDecides)
{
    TImageIO io;
    // PNG bytes under a GIF name go to the GIF coder, which refuses them.
    const std::string disguised = (m_dir / "png-inside.gif").string();
    std::filesystem::copy_file(m_source, disguised);
    EXPECT_FALSE(io.LoadFromFile(disguised));
    // Script and vector coders are never reached, whatever the file says.
    const std::string script = (m_dir / "script.png").string();
    // The script names a picture that exists, so if it were ever carried out the load would
    // succeed and the test would fail.
    std::ofstream(script) << "<?xml version=\"1.0\"?><image><read filename=\"" << m_source.string()
                          << "\"/></image>";
    EXPECT_FALSE(io.LoadFromFile(script));
    const std::string svg = (m_dir / "vector.tga").string();
    std::ofstream(svg)
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"></svg>";
    EXPECT_FALSE(io.LoadFromFile(svg));
}

TEST_F(ImageIOTest, JpegRecordsItsOwnOptions)
{
    TImageIO io;
    // Set before the load, to be found unchanged after it.
    io.Params().RAW_USEAUTOWB = true;
    // Starts at -1, so a progress callback that is never called is not mistaken for one that
    // reported something.
    int lastPercent = -1;
    io.SetOnProgress([&](int p) { lastPercent = p; });
    ASSERT_TRUE(
        io.LoadFromFile(make("p.jpg", "-interlace Plane -density 72 -units PixelsPerInch")));
    EXPECT_EQ(lastPercent, 100);
    EXPECT_TRUE(io.Params().JPEG_PROGRESSIVE);
    EXPECT_EQ(io.Params().DPIX, 72);
    EXPECT_EQ(io.Params().DPIY, 72);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, 3);
    EXPECT_EQ(io.Params().BITSPERSAMPLE, 8);
    EXPECT_EQ(io.Params().FILETYPE, ioJPEG);
    EXPECT_TRUE(io.Params().RAW_USEAUTOWB) << "options survive a load";

    ASSERT_TRUE(io.LoadFromFile(make("g.jpg", "-colorspace gray")));
    // The previous file was progressive and this one is not, so the value has to come from the
    // newest file.
    EXPECT_FALSE(io.Params().JPEG_PROGRESSIVE);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, 1);
    EXPECT_EQ(io.Params().JPEG_COLORSPACE, TIOJPEGColorspace::ioJPEG_GRAYLEV);
    // SAMPLESPERPIXEL describes the file, with its one grey channel, while the bitmap is still
    // delivered as 24-bit RGB because the native pixel format was not asked for.
    EXPECT_EQ(io.Bitmap().PixelFormat(), TIEPixelFormat::ie24RGB);

    // A quarter of 64 x 48 is 16 x 12. The original width stays available beside the reduced
    // bitmap.
    io.Params().JPEG_SCALE = TIOJPEGScale::ioJPEG_QUARTER;
    ASSERT_TRUE(io.LoadFromFile(make("q.jpg", "")));
    EXPECT_EQ(io.Bitmap().Width(), 16);
    EXPECT_EQ(io.Bitmap().Height(), 12);
    EXPECT_EQ(io.Params().JPEG_SCALE_USED, 4);
    EXPECT_EQ(io.Params().JPEG_ORIGINALWIDTH, 64);
}

TEST_F(ImageIOTest, JpegMetadataIsReadAndForgottenByTheNextLoad)
{
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    const std::string jpeg = make("exif.jpg", "");
    int status = 0;
    // The # after the tag name makes exiftool take 6 as the raw number. Orientation 6 means that
    // the picture needs a quarter turn clockwise to be upright.
    test::runCommand("exiftool -q -overwrite_original -Make=Pelmora -Model=Tester -Orientation#=6 "
            + shellQuote(jpeg),
        &status);
    ASSERT_EQ(status, 0);
    TImageIO io;
    ASSERT_TRUE(io.LoadFromFile(jpeg));
    EXPECT_TRUE(io.Params().EXIF_HASEXIF);
    EXPECT_EQ(io.Params().EXIF_MAKE, "Pelmora");
    EXPECT_EQ(io.Params().EXIF_ORIENTATION, 6);
    // 0xE1 is the APP1 marker, the JPEG segment that carries Exif data.
    EXPECT_GE(io.Params().JPEG_SavedMarkers.IndexOf(0xE1), 0);
    EXPECT_EQ(io.Bitmap().Width(), 64) << "no turn unless asked";

    io.Params().JPEG_ENABLEADJUSTORIENTATION = true;
    ASSERT_TRUE(io.LoadFromFile(jpeg));
    // With the adjustment switched on, the quarter turn swaps the sides from 64 x 48 to 48 x 64.
    EXPECT_EQ(io.Bitmap().Width(), 48);
    EXPECT_EQ(io.Bitmap().Height(), 64);

    // A PNG without Exif is loaded into the same object, so any value of the JPEG that was not
    // reset would show.
    ASSERT_TRUE(io.LoadFromFile(make("plain.png", "")));
    EXPECT_FALSE(io.Params().EXIF_HASEXIF);
    EXPECT_EQ(io.Params().EXIF_MAKE, "");
    EXPECT_EQ(io.Params().JPEG_SavedMarkers.GetCount(), 0);
}

TEST_F(ImageIOTest, TiffPagesDepthsAndPalettes)
{
    const std::string pages = (m_dir / "pages.tif").string();
    // Two input pictures and one TIFF output give a file with two pages: the source picture, then
    // a plain colour that is easy to recognise.
    test::runConvert(shellQuote(m_source.string())
        + " -size 64x48 xc:'rgb(10,200,30)' -compress lzw " + shellQuote(pages));
    TImageIO io;
    ASSERT_TRUE(io.LoadFromFile(pages));
    EXPECT_EQ(io.Params().TIFF_IMAGECOUNT, 2);
    EXPECT_EQ(io.Params().TIFF_COMPRESSION, TIOTIFFCompression::ioTIFF_LZW);
    // Pages count from 0, so index 1 is the plain page and index 2 lies just past the end.
    io.Params().SetImageIndex(1);
    ASSERT_TRUE(io.LoadFromFile(pages));
    EXPECT_EQ(io.Bitmap().GetPixelRGB(5, 5), CreateRGB(10, 200, 30));
    io.Params().SetImageIndex(2);
    EXPECT_FALSE(io.LoadFromFile(pages));
    EXPECT_NE(io.LastError().find("page 2"), std::string::npos) << io.LastError();

    // The index persists between loads. Left at 2, it would make the next files fail, which have a
    // single page.
    io.Params().SetImageIndex(0);
    // Stays on for the rest of the test, so each bitmap below keeps the layout of its file in
    // place of 24-bit RGB.
    io.Params().ISNATIVEPIXELFORMAT = true;
    ASSERT_TRUE(io.LoadFromFile(make("deep.tif", "-depth 16")));
    EXPECT_EQ(io.Params().BITSPERSAMPLE, 16);
    EXPECT_EQ(io.Bitmap().PixelFormat(), TIEPixelFormat::ie48RGB);
    ASSERT_TRUE(io.LoadFromFile(make("pal.tif", "-colors 16 -type Palette")));
    EXPECT_EQ(io.Bitmap().PixelFormat(), TIEPixelFormat::ie8p);
    EXPECT_EQ(io.Params().ColorMap.size(), 16u);
    EXPECT_EQ(io.Params().TIFF_PHOTOMETINTEPRET, TIOTIFFPhotometInterpret::ioTIFF_RGBPALETTE);
    ASSERT_TRUE(io.LoadFromFile(make("cmyk.tif", "-colorspace cmyk")));
    EXPECT_EQ(io.Bitmap().PixelFormat(), TIEPixelFormat::ieCMYK);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, 4);
}

TEST_F(ImageIOTest, SavedFilesReadBack)
{
    TImageIO io;
    ASSERT_TRUE(io.LoadFromFile(m_source.string()));
    // A copy of the picture as loaded, kept for comparison with the file read back. LZW loses
    // nothing, so the TIFF has to match it exactly.
    const TIEBitmap original = io.Bitmap();
    const std::string tiff = (m_dir / "out.tif").string();
    io.Params().TIFF_COMPRESSION = TIOTIFFCompression::ioTIFF_LZW;
    io.SaveToFileTIFF(tiff);
    TImageIO back;
    ASSERT_TRUE(back.LoadFromFile(tiff)) << back.LastError();
    EXPECT_TRUE(back.Bitmap().SameContent(original));

    const std::string jpeg = (m_dir / "out.jpg").string();
    io.Params().JPEG_QUALITY = 95;
    io.SaveToFileJpeg(jpeg);
    ASSERT_TRUE(back.LoadFromFile(jpeg)) << back.LastError();
    EXPECT_EQ(back.Bitmap().Width(), 64);
    EXPECT_EQ(back.Params().FILETYPE, ioJPEG);
    // JPEG is lossy, so the result is not compared with the original but with ImageMagick's own
    // reading of the same file, and there no difference is allowed.
    EXPECT_LE(test::maxDifference(back.Bitmap(), test::magickRgb("jpeg", jpeg)), 0);
}

} // namespace
} // namespace pelmora

namespace pelmora {
namespace {

// Checks the permission from both sides: the coders on the allowed list are readable, while
// script, vector, text, network and screen coders are not. Asking for a reader of a refused coder
// throws.
TEST(MagickPolicy, OnlyTheListedCodersMayRead)
{
    for (const std::string& coder : IEMagickAllowedCoders())
        EXPECT_TRUE(IEMagickCoderReadable(coder)) << coder;
    for (const char* coder : {"MSL", "MVG", "SVG", "URL", "HTTPS", "TEXT", "LABEL", "EPHEMERAL",
             "PS", "PDF", "EPI", "SHOW", "WIN", "X", "INLINE", "FILE"})
        EXPECT_FALSE(IEMagickCoderReadable(coder)) << coder;
    EXPECT_THROW(IEMagickReader("MSL"), PelmoraError);
}

} // namespace
} // namespace pelmora
