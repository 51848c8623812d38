// Portrait photos stored sideways with an EXIF orientation, as cameras write them, appear
// upright in the grid and in the viewer.
#include "tests/app/gui_test_support.h"

#include "app/platform_thumbnail_provider.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "app/viewer_image_view.h"
#include "app/viewer_window.h"
#include "tests/support/tiff_builder.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

// A JPEG 96 x 48 as stored (left half red, right half blue) whose first APP1 says
// orientation 6: shown 48 x 96, red at the top.
void writeSidewaysJpeg(const std::filesystem::path& file)
{
    // The plain JPEG goes to a side file that is read back and then removed, because the grid test
    // expects the folder to hold a single picture.
    const std::filesystem::path plain = file.string() + ".plain.jpg";
    QImage image(96, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    ASSERT_TRUE(image.save(QString::fromStdString(plain.string()), "JPEG", 95));
    std::string jpeg = readText(plain);
    std::filesystem::remove(plain);

    // Tag 274 is TIFF's Orientation tag; value 6 turns the stored left edge to the top for
    // display.
    TiffBuilder b;
    const int ifd0 = b.addDirectory();
    b.addShort(ifd0, 274, {6});
    std::vector<uint8_t> app1 {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> tiff = b.build();
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    // The big-endian length counts its own two bytes but not the FF E1 marker, hence the + 2: a
    // 32-byte payload is written as 34, bytes 00 22.
    std::string segment {'\xFF', '\xE1', char((app1.size() + 2) >> 8), char(app1.size() + 2)};
    segment.append(app1.begin(), app1.end());
    // Offset 2 is just past the start-of-image marker, so this segment comes before any the
    // encoder wrote.
    jpeg.insert(2, segment);
    writeText(file, jpeg);
}

TEST(Orientation, APortraitPhotoHasAPortraitThumbnail)
{
    MainWindowFixture f;
    const auto folder = f.dir / "portrait";
    std::filesystem::create_directory(folder);
    writeSidewaysJpeg(folder / "portrait.jpg");
    TFmain& w = f.open(std::make_shared<PlatformThumbnailProvider>());
    f.refreshFrom(folder);
    f.showAndLoad();
    ThumbnailModel& model = *w.ImageMView1->thumbnailModel();
    ASSERT_EQ(model.rowCount(), 1);
    const QImage* thumbnail = model.thumbnail(0);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_GT(thumbnail->height(), thumbnail->width());
    // A quarter and three quarters of the way down are the middles of the two halves, and 200
    // rather than 255 leaves room for lossy coding and scaling.
    EXPECT_GT(qRed(thumbnail->pixel(thumbnail->width() / 2, thumbnail->height() / 4)), 200);
    EXPECT_GT(qBlue(thumbnail->pixel(thumbnail->width() / 2, thumbnail->height() * 3 / 4)), 200);
    saveScreenshotIfAsked(w, "PELMORA_GRID_SCREENSHOT");
}

TEST(Orientation, TheViewerShowsAPortraitPhotoUpright)
{
    MainWindowFixture f;
    const auto folder = f.dir / "portrait";
    std::filesystem::create_directory(folder);
    writeSidewaysJpeg(folder / "portrait.jpg");
    f.open();
    TFView view {Fmain};
    view.setHost(Fmain->viewerHost());
    view.setFile(QString::fromStdString((folder / "portrait.jpg").string()));
    view.show();
    ASSERT_TRUE(view.loadBlocking());
    const QImage image = view.ImageView1->image();
    EXPECT_EQ(image.size(), QSize(48, 96));
    // Stored columns become rows, so the colours meet at row 48; rows 20 and 76 both lie 28 rows
    // from that edge, clear of any blurring there.
    EXPECT_GT(qRed(image.pixel(24, 20)), 200);
    EXPECT_GT(qBlue(image.pixel(24, 76)), 200);
    // With PELMORA_PORTRAIT_SCREENSHOT set, the viewer is saved there.
    saveScreenshotIfAsked(view, "PELMORA_PORTRAIT_SCREENSHOT", [] { QTest::qWait(100); });
}

} // namespace
