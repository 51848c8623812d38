// Full screen, offscreen: it opens on the grid's current picture, queued key presses all take
// effect in order, the pictures around are made ahead within the memory cap, Esc puts the grid
// on the picture seen last, decision keys reach the sidecars, Z shows every pixel at the point
// clicked and keeps it while stepping, C puts the next picture beside, H the histogram.
#include "tests/app/gui_test_support.h"

#include "app/full_screen_view.h"
#include "app/picture_histogram.h"
#include "app/screen_picture_cache.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "convert/decision_sidecar.h"
#include "tests/support/dng_builder.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace pelmora::test;
using pelmora::ColourLabel;
using pelmora::PictureDecision;

namespace {

namespace fs = std::filesystem;

// A picture with something to look at: sky, hills, a sun, and fine lines that only 100 % shows.
void writeScene(const fs::path& file, int width, int height, int hue)
{
    // The two callers' needs shape this picture: hue sets the colours and also shifts the outline
    // of the hills, so pictures written with different hues are easy to tell apart on the screen.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 60, 250));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 210, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.7, height * 0.3), height * 0.12, height * 0.12);
    QPainterPath hills(QPointF(0, height));
    // The step is an integer division, so width must be at least 16 or x would never advance. At
    // 640 the step is 40 and the outline has 17 points, at heights between 57 % and 73 % of the
    // picture.
    for (int x = 0; x <= width; x += width / 16)
        hills.lineTo(x, height * (0.65 + 0.08 * std::sin(x * 6.0 / width + hue)));
    // A width that 16 does not divide ends the outline short of the edge: at 1000 the step is 62
    // and the last x is 992. This line takes it to the bottom right corner, and filling closes the
    // shape back to the start.
    hills.lineTo(width, height);
    painter.setBrush(QColor::fromHsv((hue + 120) % 360, 150, 120));
    painter.drawPath(hills);
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    // One-pixel lines three pixels apart: at a width of 2400 that is 80 lines from x = 480 to 717.
    // Shrinking the picture to fit blurs them together.
    for (int x = int(width * 0.2); x < int(width * 0.3); x += 3)
        painter.drawLine(x, int(height * 0.75), x, int(height * 0.9));
    painter.end();
    image.save(QString::fromStdString(file.string()), "JPEG", 90);
}

// Tests call openOn() first, which sets `photos` and loads the grid, and then openFullScreen().
// pathOf() builds on `photos`, so it has no use before openOn().
class FullScreen : public ::testing::Test {
protected:
    // Names ending in ".DNG", in capitals, become raw files of a fixed 640 x 428 scene; width and
    // height count just for the JPEGs. The files are written before the window opens, and the grid
    // is loaded when this returns.
    void openOn(const std::vector<std::string>& names, int width = 640, int height = 400)
    {
        photos = f.dir / "shoot";
        fs::create_directories(photos);
        int hue = 0;
        for (const std::string& name : names) {
            if (name.ends_with(".DNG"))
                writeDng(photos / name, standardScene(640, 428));
            else
                writeScene(photos / name, width, height, hue);
            // Steps of 47 degrees give ten pictures ten different hues: the eighth has 329, the
            // ninth wraps to 16 and the tenth gets 63.
            hue = (hue + 47) % 360;
        }
        f.open();
        f.refreshFrom(photos);
        f.showAndLoad();
    }
    // Numbering starts at 10 so that names sort as their numbers do, for up to 90 pictures;
    // p13.jpg is therefore at index 3.
    std::vector<std::string> numbered(int count)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back("p" + std::to_string(10 + i) + ".jpg");
        return names;
    }
    ThumbnailGrid& grid() { return *f.window().ImageMView1; }
    QString pathOf(const std::string& name)
    {
        return QString::fromStdString((photos / name).string());
    }
    // Makes the picture current in the grid, then triggers the window's own action, so the view
    // opens the way a user opens it. The result is null when no view appeared, which callers check
    // before using it.
    FullScreenView* openFullScreen(const std::string& name)
    {
        grid().SetCurrentImage(grid().thumbnailModel()->rowOfPath(pathOf(name)));
        child<QAction>(f.window(), "FullScreen")->trigger();
        return f.window().findChild<FullScreenView*>();
    }
    // Waits until the view has painted the picture it is on.
    bool painted(FullScreenView& view)
    {
        // update() merely queues a repaint, which runs in the event loop between two polls. Asking
        // again at each poll lets a picture that arrives late still be painted.
        return waitFor([&] {
            view.update();
            return !view.awaitingPaint();
        });
    }
    static QString name(const QString& path) { return QFileInfo(path).fileName(); }

    MainWindowFixture f;
    fs::path photos;
};

TEST_F(FullScreen, OpensOnTheCurrentPictureTakesQueuedKeysInOrderAndEscReturnsThere)
{
    openOn(numbered(10));
    // Esc destroys the view, so the test holds it by a QPointer, which turns null at that moment;
    // a plain pointer would dangle.
    QPointer<FullScreenView> view = openFullScreen("p13.jpg");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isFullScreen());
    EXPECT_EQ(view->currentIndex(), 3);
    EXPECT_EQ(view->pictureCount(), 10);
    QStringList visited;
    QObject::connect(view, &FullScreenView::pictureChanged,
        [&](const QString& path) { visited.append(name(path)); });
    // Six presses queued before any is handled, as fast fingers do while a picture loads.
    for (const Qt::Key key :
        {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left})
        QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    // The posted events are first delivered inside this wait. From index 3 five steps right reach
    // p18 and one left returns to p17; a press lost or merged would leave fewer than six entries
    // and the wait would run out.
    ASSERT_TRUE(waitFor([&] { return visited.size() == 6; }));
    EXPECT_EQ(
        visited, (QStringList {"p14.jpg", "p15.jpg", "p16.jpg", "p17.jpg", "p18.jpg", "p17.jpg"}));
    EXPECT_EQ(name(view->currentPath()), QStringLiteral("p17.jpg"));

    // Three each way are made ahead of the keys.
    ASSERT_TRUE(waitFor([&] { return view->cache().running() == 0; }));
    for (const char* ahead : {"p14.jpg", "p15.jpg", "p16.jpg", "p18.jpg", "p19.jpg"})
        EXPECT_NE(view->cache().find(pathOf(ahead), false), nullptr) << ahead;
    ASSERT_TRUE(painted(*view));

    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return view.isNull(); }));
    // The grid was left on p13, so finding p17 here proves that the view moved the grid's current
    // picture when it closed.
    EXPECT_EQ(name(grid().GetImageFileName(grid().CurrentImage())), QStringLiteral("p17.jpg"));
}

// Beyond the cap only the picture on screen is kept; the neighbours wait.
TEST_F(FullScreen, PicturesMadeAheadStayWithinTheMemoryCap)
{
    openOn(numbered(6), 1000, 700);
    FullScreenView* view = openFullScreen("p12.jpg");
    ASSERT_NE(view, nullptr);
    // The cap is 1 MiB, 1,048,576 bytes. A 1000 x 700 picture at four bytes a pixel takes
    // 2,800,000 bytes in full; the size really held is asserted further down, because the test
    // means nothing if a picture fits under the cap.
    view->setPreload(3, 1 << 20);
    view->step(1);
    // Both conditions are needed: an idle cache alone does not show that the picture stepped to
    // has been made.
    ASSERT_TRUE(waitFor([&] {
        return view->cache().running() == 0 && view->cache().find(view->currentPath(), false);
    }));
    const ScreenPicture* shown = view->cache().find(view->currentPath(), false);
    ASSERT_GT(shown->bytes(), 1 << 20) << "each picture alone is over the cap";
    // Equal totals mean that nothing besides the shown picture is held. The loop then names the
    // likeliest leftovers: p12, just stepped away from, and p14, next in line.
    EXPECT_EQ(view->cache().bytesHeld(), shown->bytes());
    for (const char* name : {"p12.jpg", "p14.jpg"})
        EXPECT_EQ(view->cache().find(pathOf(name), false), nullptr) << name;
    view->close();
}

TEST_F(FullScreen, DecisionKeysReachTheSidecarsOfThePictureShown)
{
    openOn({"IMG_1.DNG", "IMG_1.JPG", "IMG_2.jpg"});
    FullScreenView* view = openFullScreen("IMG_1.DNG");
    ASSERT_NE(view, nullptr);
    // The JPEG of the pair is not a picture of its own here either.
    EXPECT_EQ(view->pictureCount(), 2);
    QTest::keyClick(view, '4');
    QTest::keyClick(view, '7');
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, 'x');
    // The store reads the files itself, with no wait after the keys, so each decision has to be on
    // disk by the time its key press returns. Both files of the pair must carry the same rating
    // and label.
    pelmora::DecisionStore store;
    for (const char* pair : {"IMG_1.DNG", "IMG_1.JPG"})
        EXPECT_EQ(store.read((photos / pair).string(), false).decision,
            (PictureDecision {4, ColourLabel::Yellow}))
            << pair;
    EXPECT_TRUE(store.read((photos / "IMG_2.jpg").string(), false).decision.rejected());
    QTest::keyClick(view, 'u');
    EXPECT_EQ(store.read((photos / "IMG_2.jpg").string(), false).decision.rating, 0);
    view->close();
}

TEST_F(FullScreen, ZoomShowsEveryPixelAtTheClickedPointWhileSteppingAndCompareShowsTheNext)
{
    openOn(numbered(3), 2400, 1500);
    FullScreenView* view = openFullScreen("p10.jpg");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(painted(*view));
    const QRect shown = view->pictureRect();
    EXPECT_LE(shown.width(), view->width());
    // A click a quarter of the way in from the left and top must give a centre of (0.25, 0.25), as
    // the centre is kept in fractions of the picture. The tolerance takes up rounding to whole
    // pixels: on a picture drawn 800 wide one pixel is 0.00125.
    QTest::mouseClick(
        view, Qt::LeftButton, {}, shown.topLeft() + QPoint(shown.width() / 4, shown.height() / 4));
    EXPECT_NEAR(view->zoomCentre().x(), 0.25, 0.01);
    EXPECT_NEAR(view->zoomCentre().y(), 0.25, 0.01);

    QTest::keyClick(view, 'z');
    ASSERT_TRUE(view->zoomed());
    // The zoomed state changes at once, while the picture with all its pixels comes later from the
    // cache, so that one is waited for.
    ASSERT_TRUE(waitFor([&] { return view->cache().find(view->currentPath(), true); }));
    const ScreenPicture* every = view->cache().find(view->currentPath(), true);
    EXPECT_EQ(every->image.size(), QSize(2400, 1500));
    ASSERT_TRUE(painted(*view));
    // At 100 % the whole picture's rectangle puts the chosen point in the middle of the screen.
    EXPECT_EQ(view->pictureRect().size(), QSize(2400, 1500));
    // A quarter of 2400 x 1500 is (600, 375), the clicked point measured in picture pixels.
    const QPoint middle = view->pictureRect().topLeft() + QPoint(600, 375);
    EXPECT_NEAR(middle.x(), view->width() / 2, 2);

    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(view->zoomed());
    EXPECT_NEAR(view->zoomCentre().x(), 0.25, 0.01);
    ASSERT_TRUE(waitFor([&] { return view->cache().find(view->currentPath(), true); }));

    QTest::keyClick(view, 'c');
    EXPECT_TRUE(view->comparing());
    QTest::keyClick(view, 'h');
    EXPECT_TRUE(view->histogramShown());
    QTest::keyClick(view, 'f');
    EXPECT_FALSE(view->isVisible());
}

TEST(PictureHistogram, CountsEachChannelAndTheLuminance)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 50, 50));
    // The green block is 100 x 200 = 20,000 pixels, which leaves 40,000 of the 60,000 in the first
    // colour. All the counts below follow from this split.
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 200; ++y)
            image.setPixelColor(x, y, QColor(0, 255, 0));
    const PictureHistogram h = PictureHistogram::of(image);
    ASSERT_EQ(h.samples, 60000u);
    EXPECT_EQ(h.counts[PictureHistogram::Red][200], 40000u);
    EXPECT_EQ(h.counts[PictureHistogram::Red][0], 20000u);
    EXPECT_EQ(h.counts[PictureHistogram::Green][255], 20000u);
    EXPECT_EQ(h.counts[PictureHistogram::Blue][50], 40000u);
    // Rec. 709 weights: (200, 50, 50) is dark red, pure green is bright.
    EXPECT_EQ(h.counts[PictureHistogram::Luminance][(200 * 54 + 50 * 183 + 50 * 19) >> 8], 40000u);
    // The weights 54, 183 and 19 add up to 256, so the shift by eight keeps the result within 0 to
    // 255. Here 46,665 gives bin 182; the reddish colour's 20,900 gives bin 81.
    EXPECT_EQ(h.counts[PictureHistogram::Luminance][(255 * 183) >> 8], 20000u);
}

// Pictures for the README: full screen fitted with the histogram, at 100 %, and two up.
TEST_F(FullScreen, Screenshots)
{
    if (qgetenv("PELMORA_FULLSCREEN_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "PELMORA_FULLSCREEN_SCREENSHOTS names no folder";
    const QString folder = QString::fromLocal8Bit(qgetenv("PELMORA_FULLSCREEN_SCREENSHOTS"));
    openOn({"DSC_2041.jpg", "DSC_2042.jpg", "DSC_2043.jpg"}, 3000, 2000);
    // The decision is written before the second refresh, so that the grid reads the folder again
    // with the sidecar in place.
    pelmora::DecisionStore().write((photos / "DSC_2041.jpg").string(), {4, ColourLabel::Green});
    f.refreshFrom(photos);
    FullScreenView* view = openFullScreen("DSC_2041.jpg");
    ASSERT_NE(view, nullptr);
    // A laptop's screen, whatever the test display is.
    view->showNormal();
    view->resize(1280, 720);
    ASSERT_TRUE(painted(*view));
    view->toggleHistogram();
    ASSERT_TRUE(painted(*view));
    view->grab().save(folder + QStringLiteral("/full_screen_fit.png"));
    view->toggleHistogram();
    // This point, 25 % across and 80 % down, lies within the fine lines writeScene() draws between
    // 20 and 30 % across and 75 and 90 % down, so the 100 % picture shows them.
    QTest::mouseClick(view, Qt::LeftButton, {},
        view->pictureRect().topLeft()
            + QPoint(view->pictureRect().width() / 4, view->pictureRect().height() * 4 / 5));
    view->toggleZoom();
    ASSERT_TRUE(waitFor([&] { return view->cache().find(view->currentPath(), true); }));
    ASSERT_TRUE(painted(*view));
    view->grab().save(folder + QStringLiteral("/full_screen_100.png"));
    view->toggleZoom();
    view->toggleCompare();
    // Two up needs the current picture and its neighbour, so both must be in the cache before the
    // grab.
    ASSERT_TRUE(waitFor([&] {
        return view->cache().find(pathOf("DSC_2042.jpg"), false)
            && view->cache().find(view->currentPath(), false);
    }));
    view->grab().save(folder + QStringLiteral("/full_screen_2up.png"));
    view->close();
}

} // namespace
