/*
 * Checks IEMakeThumbnail from picture files to finished bitmaps: size, colours, choice of source,
 * error messages, transparency and use from several threads. Most tests have ImageMagick write a
 * small picture, make a thumbnail of it and compare that with a full decode or with a colour that
 * gives away its source. The format registry is shared by the whole process, so the fixture
 * restores the built-in formats before and after each of its tests. The transparency test stands
 * outside the fixture, because it writes its own PNG and needs no ImageMagick.
 */
#include "core/resample.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_io.h"
#include "imaging/thumbnail.h"
#include "metadata/io_params_vals.h"
#include "tests/imaging/imaging_test_support.h"
#include "tests/support/colour_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace pelmora {
namespace {

using test::shellQuote;
using test::TempDir;

class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IEFileFormatsRestoreBuiltins();
        if (!test::haveConvert())
            GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    // Needed because a test below removes a built-in format and adds a plugin, which later tests
    // must not see.
    void TearDown() override { IEFileFormatsRestoreBuiltins(); }

    // The recipe goes to the shell as it is, so it may hold several options; only the path is
    // quoted. The extension of the name decides the format.
    std::string make(const std::string& name, const std::string& recipe)
    {
        const std::string path = (m_dir / name).string();
        test::runConvert(recipe + " " + shellQuote(path));
        return path;
    }

    TempDir m_dir;
};

// Average difference per colour channel. b must be at least as large as a, and a must not be
// empty, or the division has no meaning; callers check the sizes first.
double meanDifference(const TIEBitmap& a, const TIEBitmap& b)
{
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const TRGB p = a.GetPixelRGB(x, y), q = b.GetPixelRGB(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * a.Width() * a.Height());
}

TEST_F(ThumbnailTest, LongerSideFitsAndPictureMatchesAFullDecode)
{
    // The fixed seed makes plasma give the same picture on each run.
    const std::string jpeg
        = make("big.jpg", "-seed 3 -size 640x400 plasma:green-yellow -quality 92");
    const std::string png = make("tall.png", "-seed 3 -size 90x300 plasma:");
    const std::string tiny = make("tiny.tif", "-size 20x10 xc:navy");
    // The shorter side is rounded: 400 * 100 / 640 = 62.5 gives 63 and 187.5 gives 188. The tall
    // picture is bound by its height, and the 20 x 10 one is not enlarged.
    const struct {
        std::string path;
        int side;
        int width;
        int height;
    } cases[] = {{jpeg, 160, 160, 100}, {jpeg, 100, 100, 63}, {jpeg, 300, 300, 188},
        {png, 150, 45, 150}, {tiny, 150, 20, 10}};
    for (const auto& c : cases) {
        TIEBitmap thumb;
        const TIEReadResult r = IEMakeThumbnail(c.path, c.side, thumb);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(thumb.Width(), c.width) << c.path << " " << c.side;
        EXPECT_EQ(thumb.Height(), c.height) << c.path << " " << c.side;
        EXPECT_EQ(thumb.PixelFormat(), TIEPixelFormat::ie24RGB);
        TImageIO full;
        ASSERT_TRUE(full.LoadFromFile(c.path));
        // When nothing was scaled, the decoded picture itself is the reference.
        const TIEBitmap reference = c.width == full.Bitmap().Width()
            ? full.Bitmap()
            : ResampleTriangle(full.Bitmap(), c.width, c.height);
        // A limit on the mean allows for small differences between scaling methods, but not for
        // wrong or shifted content.
        EXPECT_LT(meanDifference(thumb, reference), 4.0) << c.path << " " << c.side;
    }
}

TEST_F(ThumbnailTest, EmbeddedExifThumbnailIsUsedUpTo200Pixels)
{
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    // A blue picture whose EXIF thumbnail is red: the colour tells which one was used.
    const std::string jpeg = make("exif.jpg", "-size 400x300 xc:blue");
    const std::string preview = make("preview.jpg", "-size 160x120 xc:red");
    int status = 0;
    // A Make tag is written first, so the file already has an EXIF block when the thumbnail goes
    // in. The quotes around the second option keep its "<" from the shell.
    test::runCommand("exiftool -q -overwrite_original -Make=X " + shellQuote(jpeg)
            + " && exiftool -q "
              "-overwrite_original '-ThumbnailImage<="
            + preview + "' " + shellQuote(jpeg),
        &status);
    ASSERT_EQ(status, 0);
    TIEBitmap thumb;
    // The embedded 160 x 120 picture is large enough for 150 but not for 250, where the 400 x 300
    // picture itself must be decoded.
    ASSERT_TRUE(IEMakeThumbnail(jpeg, 150, thumb).ok);
    EXPECT_EQ(thumb.Width(), 150);
    EXPECT_GT(thumb.GetPixelRGB(75, 50).r, 200);
    ASSERT_TRUE(IEMakeThumbnail(jpeg, 250, thumb).ok);
    EXPECT_EQ(thumb.Width(), 250);
    EXPECT_GT(thumb.GetPixelRGB(75, 50).b, 200) << "too small a preview for 250 pixels";
    // With false as the last argument the embedded preview is passed over, though it would be
    // large enough.
    ASSERT_TRUE(IEMakeThumbnail(jpeg, 150, thumb, false).ok);
    EXPECT_GT(thumb.GetPixelRGB(75, 50).b, 200);

    TImageIO io;
    // The same thumbnail can be asked for through the ordinary reader; the width of 160 shows that
    // it was loaded in place of the picture.
    io.Params().SetJPEG_GetExifThumbnail(true);
    ASSERT_TRUE(io.LoadFromFile(jpeg));
    EXPECT_EQ(io.Bitmap().Width(), 160);
}

TEST_F(ThumbnailTest, PluginFormatsGiveTheirEmbeddedPreview)
{
    TIEFileFormatInfo info;
    info.FullName = "Test RAW";
    info.Extensions = {"TRW"};
    // Stands in for a raw decoder: green at 120 x 80 when asked for a thumbnail, red at 900 x 600
    // otherwise. WIDTH is 900 both times, so the full size is known even from the preview.
    info.ReadFunction
        = [](TIEStream&, TIEBitmap& b, TIOParamsVals& params, TProgressRec&, TIEReadWhat what) {
              const bool preview = what == TIEReadWhat::Thumbnail;
              b.Allocate(preview ? 120 : 900, preview ? 80 : 600, TIEPixelFormat::ie24RGB);
              b.Fill(preview ? CreateRGB(0, 255, 0) : CreateRGB(255, 0, 0));
              params.WIDTH = 900;
              return TIEReadResult::success();
          };
    IEFileFormatRemove(ioRAW);
    IEAddExtIOPlugin(info);
    const std::string raw = (m_dir / "shot.trw").string();
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read.
    std::ofstream(raw) << "raw bytes";
    TIEBitmap thumb;
    ASSERT_TRUE(IEMakeThumbnail(raw, 100, thumb).ok);
    EXPECT_EQ(thumb.Width(), 100);
    EXPECT_EQ(thumb.GetPixelRGB(10, 10), CreateRGB(0, 255, 0));
    // 300 is more than the preview's 120 pixels, so the reader has to be asked for the full
    // picture.
    ASSERT_TRUE(IEMakeThumbnail(raw, 300, thumb).ok);
    EXPECT_EQ(thumb.GetPixelRGB(10, 10), CreateRGB(255, 0, 0));
}

TEST_F(ThumbnailTest, FailuresNameTheFile)
{
    TIEBitmap thumb;
    // Neither file exists, and the first also has an extension that belongs to no format.
    for (const std::string& name : {std::string("a.xyz"), std::string("missing.png")}) {
        const std::string path = (m_dir / name).string();
        const TIEReadResult r = IEMakeThumbnail(path, 150, thumb);
        EXPECT_FALSE(r.ok);
        // Searching backwards from position 0 can only match at the start, so this demands that
        // the message begins with the path.
        EXPECT_EQ(r.message.rfind(path, 0), 0u) << r.message;
    }
    const std::string broken = (m_dir / "broken.jpg").string();
    // Starts like a JPEG, so the failure comes from its content and not from an unknown format.
    std::ofstream(broken) << "\xFF\xD8\xFF\xE0 not really";
    EXPECT_FALSE(IEMakeThumbnail(broken, 150, thumb).ok);
}

TEST_F(ThumbnailTest, SeveralAtOnceGiveTheSameResults)
{
    const std::vector<std::string> files = {make("a.jpg", "-seed 1 -size 300x200 plasma:"),
        make("b.png", "-seed 2 -size 200x300 plasma:"),
        make("c.tif", "-seed 5 -size 250x250 plasma:"),
        make("d.gif", "-seed 6 -size 220x120 plasma:")};
    // Filled before any thread starts and only read afterwards, so the tasks can share it without
    // a lock.
    std::vector<TIEBitmap> expected(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        ASSERT_TRUE(IEMakeThumbnail(files[i], 120, expected[i]).ok);
    std::vector<std::future<bool>> runs;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < files.size(); ++i)
            runs.push_back(std::async(std::launch::async, [&, i] {
                TIEBitmap t;
                return IEMakeThumbnail(files[i], 120, t).ok && t.SameContent(expected[i]);
            }));
    for (auto& r : runs)
        EXPECT_TRUE(r.get());
}

// A logo: the left part opaque blue, the rest transparent over a red that must never show, not
// even mixed into the edge pixels of a reduced picture.
TEST(ThumbnailAlpha, ReducedPicturesKeepTransparencyAndHideWhatLiesUnderIt)
{
    IEFileFormatsRestoreBuiltins();
    TempDir dir;
    // The edge falls inside an output pixel at both reduced sizes: 197 / 4 = 49.25 at side 100 and
    // 197 / 2.667 = 73.9 at side 150. A multiple of the factor could leave no mixed pixel to test.
    const int width = 400, height = 300, edge = 197;
    const std::string path = (dir / "logo.png").string();
    test::writePng(path, width, height, 4, test::blueLogoOverHiddenRed(width, height, edge), {});
    for (int side : {100, 150, 400}) {
        TIEBitmap thumb;
        ASSERT_TRUE(IEMakeThumbnail(path, side, thumb).ok);
        ASSERT_TRUE(thumb.HasAlphaChannel()) << side;
        const TIEBitmap& alpha = *thumb.AlphaChannelOrNull();
        int partial = 0;
        for (int y = 0; y < thumb.Height(); ++y)
            for (int x = 0; x < thumb.Width(); ++x) {
                const uint8_t a = alpha.ScanLine(y)[x];
                partial += a > 0 && a < 255;
                // Even the faintest visible pixel must be pure blue. Where alpha is 0 the colour
                // cannot be seen and is not checked.
                if (a > 0) {
                    EXPECT_EQ(thumb.GetPixelRGB(x, y), CreateRGB(0, 0, 255))
                        << side << " at " << x << "," << y << " alpha " << int(a);
                }
            }
        EXPECT_EQ(alpha.ScanLine(0)[0], 255);
        EXPECT_EQ(alpha.ScanLine(0)[thumb.Width() - 1], 0);
        // At side 400 the picture is not scaled, so its edge stays sharp and no partial alpha is
        // expected.
        if (side != width) {
            EXPECT_GT(partial, 0) << "the edge of a reduced picture is partly transparent";
        }
    }
}

} // namespace
} // namespace pelmora
