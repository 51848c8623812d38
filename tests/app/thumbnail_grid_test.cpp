#include "tests/app/gui_test_support.h"

#include "app/folder_tree.h"
#include "app/platform_thumbnail_provider.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/dng_builder.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pelmora::test;

namespace {

// Lists *.jpg only and paints every thumbnail in one colour; files named "broken*" fail. It
// can be held, to catch work that is still pending.
class FakeThumbnails : public ThumbnailProvider {
public:
    bool isListed(const QString& path) const override
    {
        return path.endsWith(QLatin1String(".jpg"));
    }
    GridThumbnail make(const QString& path, int maxSide) const override
    {
        ++calls;
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        GridThumbnail result;
        if (path.contains(QLatin1String("broken")))
            return result;
        result.image = QImage(maxSide, maxSide / 2, QImage::Format_RGB32);
        result.image.fill(Qt::darkCyan);
        result.width = 4000;
        result.height = 2000;
        result.bitsPerPixel = 24;
        return result;
    }
    mutable std::atomic<int> calls {0};
    std::atomic<bool> hold {false};
};

QStringList names(const ThumbnailGrid& grid)
{
    QStringList result;
    for (int i = 0; i < grid.ImageCount(); ++i)
        result.append(QFileInfo(grid.GetImageFileName(i)).fileName());
    return result;
}

QPoint centreOf(ThumbnailGrid& grid, int row)
{
    return grid.visualRect(grid.model()->index(row, 0)).center();
}

// A folder of n small JPEGs named img0.jpg, img1.jpg ...
std::filesystem::path makeFolder(const TempDir& dir, const char* name, int count)
{
    std::filesystem::path folder = dir / name;
    std::filesystem::create_directory(folder);
    for (int i = 0; i < count; ++i)
        writeJpeg(folder / ("img" + std::to_string(i) + ".jpg"), 64, 48,
            QColor::fromHsv(i * 40 % 360, 200, 200));
    return folder;
}

// The window on a folder with fake thumbnails, shown and loaded.
TFmain& showFolder(MainWindowFixture& f, const std::filesystem::path& folder)
{
    TFmain& w = f.open(std::make_shared<FakeThumbnails>());
    f.refreshFrom(folder);
    f.showAndLoad();
    return w;
}

TEST(ThumbnailGrid, ListsOnlyFilesThatARegisteredReaderClaims)
{
    MainWindowFixture f;
    std::filesystem::path folder = f.dir / "mixed";
    std::filesystem::create_directory(folder);
    writeJpeg(folder / "a.jpg", 32, 32, Qt::red);
    writeJpeg(folder / "B.JPEG", 32, 32, Qt::green);
    writeJpeg(folder / "picture.dat", 32, 32, Qt::blue); // an image, but not by its name
    writeJpeg(folder / ".hidden.jpg", 32, 32, Qt::blue);
    writeText(folder / "notes.txt", "text");
    writeText(folder / "print.pdf", "%PDF-1.4"); // written by the platform, never read
    writeText(folder / "print.eps", "%!PS");
    std::filesystem::create_directory(folder / "sub.jpg");
    TFmain& w = f.open(std::make_shared<PlatformThumbnailProvider>());
    f.refreshFrom(folder);
    QStringList listed = names(*w.ImageMView1);
    listed.sort(Qt::CaseInsensitive);
    EXPECT_EQ(listed, (QStringList {QStringLiteral("a.jpg"), QStringLiteral("B.JPEG")}));
    EXPECT_EQ(w.spSkinStatusPanel1->text(),
        QStringLiteral(" Folders : ") + QString::fromStdString(folder.string()));
}

// RAW files are listed through the plug-in's extensions only, and their thumbnails come from
// the plug-in (the preview embedded in the file).
TEST(ThumbnailGrid, RawFilesAreListedOnlyWhenThePluginIsPresent)
{
    if (!std::filesystem::exists(std::filesystem::path(PELMORA_BIN_DIR) / "rawlib.so"))
        GTEST_SKIP() << "rawlib.so is not built";
    MainWindowFixture f;
    std::filesystem::path folder = f.dir / "raw";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(f.dir / "no-plugin");
    writeDng(folder / "IMG_0001.DNG", standardScene(96, 64));
    writeJpeg(folder / "IMG_0002.jpg", 32, 32, Qt::red);
    writeText(folder / "IMG_0003.NEF", "not really a raw file");
    struct Case {
        std::filesystem::path plugins;
        QStringList expected;
    };
    const Case cases[] = {
        {f.dir / "no-plugin", {QStringLiteral("IMG_0002.jpg")}},
        {PELMORA_BIN_DIR, {QStringLiteral("IMG_0001.DNG"), QStringLiteral("IMG_0002.jpg")}},
    };
    for (const Case& c : cases) {
        TFmain& w = f.open(std::make_shared<PlatformThumbnailProvider>(), c.plugins);
        f.refreshFrom(folder);
        f.showAndLoad();
        // The NEF is listed by its name and then dropped: the plug-in cannot read it.
        EXPECT_EQ(names(*w.ImageMView1), c.expected) << c.plugins;
        pelmora::IEUnregisterExtIOPlugins();
    }
}

TEST(ThumbnailGrid, EmptyFolderGivesAnEmptyGridAndTheStatusText)
{
    MainWindowFixture f;
    std::filesystem::create_directory(f.dir / "empty");
    TFmain& w = f.open(std::make_shared<FakeThumbnails>());
    f.refreshFrom(f.dir / "empty");
    EXPECT_EQ(w.ImageMView1->ImageCount(), 0);
    EXPECT_EQ(w.spSkinStatusPanel1->text(),
        QStringLiteral(" Folders : ") + QString::fromStdString((f.dir / "empty").string()));
}

TEST(ThumbnailGrid, ThumbnailsAreMadeForPaintedEntriesOnlyAndFailuresLeaveTheGrid)
{
    MainWindowFixture f;
    std::filesystem::path folder = makeFolder(f.dir, "many", 0);
    for (int i = 0; i < 60; ++i)
        writeText(folder / ("img" + std::to_string(100 + i) + ".jpg"), "x");
    writeText(folder / "broken.jpg", "x");
    auto provider = std::make_shared<FakeThumbnails>();
    TFmain& w = f.open(provider);
    f.refreshFrom(folder);
    EXPECT_EQ(w.ImageMView1->ImageCount(), 61);
    EXPECT_EQ(provider->calls.load(), 0); // nothing is made before it is seen
    f.showAndLoad();
    EXPECT_EQ(w.ImageMView1->ImageCount(), 60);
    EXPECT_FALSE(names(*w.ImageMView1).contains(QStringLiteral("broken.jpg")));
    EXPECT_GT(provider->calls.load(), 0);
    EXPECT_LT(provider->calls.load(), 40); // the 894 x 647 window shows far fewer than 61
    EXPECT_EQ(w.ImageMView1->ImageOriginalWidth(0), 4000);
    EXPECT_EQ(w.ImageMView1->ImageBitCount(0), 24);
}

TEST(ThumbnailGrid, RefreshDiscardsPendingWork)
{
    MainWindowFixture f;
    std::filesystem::path first = makeFolder(f.dir, "first", 0);
    std::filesystem::path second = makeFolder(f.dir, "second", 0);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        writeText(first / name, "x");
    writeText(second / "only.jpg", "x");
    auto provider = std::make_shared<FakeThumbnails>();
    provider->hold = true;
    TFmain& w = f.open(provider);
    f.refreshFrom(first);
    w.show();
    ASSERT_TRUE(waitFor([&] { return provider->calls.load() > 0; }));
    f.refreshFrom(second);
    provider->hold = false;
    f.showAndLoad();
    EXPECT_EQ(names(*w.ImageMView1), QStringList {QStringLiteral("only.jpg")});
    EXPECT_NE(w.ImageMView1->thumbnailModel()->thumbnail(0), nullptr);
}

TEST(ThumbnailGrid, SelectAllAndClearThroughTheGridShortcuts)
{
    MainWindowFixture f;
    const std::filesystem::path folder = makeFolder(f.dir, "pics", 5);
    TFmain& w = showFolder(f, folder);
    ThumbnailGrid& grid = *w.ImageMView1;

    // The shortcuts belong to the grid: with the focus in the tree they do nothing.
    w.DirTreeView->setFocus();
    QTest::keyClick(w.DirTreeView, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 0);

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 1));
    EXPECT_TRUE(grid.hasFocus());
    EXPECT_EQ(grid.CurrentImage(), 1);
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 5);
    EXPECT_EQ(grid.CurrentImage(), 4); // select all makes the last entry current
    QTest::keyClick(&grid, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 0);
    EXPECT_EQ(grid.CurrentImage(), -1);
}

TEST(ThumbnailGrid, ClickBetweenThumbnailsKeepsSelectionAndCurrentImage)
{
    MainWindowFixture f;
    const std::filesystem::path folder = makeFolder(f.dir, "pics", 2);
    TFmain& w = showFolder(f, folder);
    ThumbnailGrid& grid = *w.ImageMView1;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(grid, 1));
    ASSERT_EQ(grid.GetMultiSelectedImagesCount(), 2);
    const QPoint empty(grid.viewport()->width() - 5, grid.viewport()->height() - 5);
    ASSERT_EQ(grid.ImageAtPos(empty), -1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 2);
    EXPECT_EQ(grid.CurrentImage(), 1);
    EXPECT_EQ(grid.GetMultiSelectedImages(0), 0);
    EXPECT_EQ(grid.GetMultiSelectedImages(1), 1);
    EXPECT_EQ(grid.GetMultiSelectedImages(2), -1);
    EXPECT_EQ(grid.GetImageFileName(7), QString());
}

TEST(ThumbnailGrid, HintShowsTheFullPathUnderThePointer)
{
    MainWindowFixture f;
    const std::filesystem::path folder = makeFolder(f.dir, "pics", 2);
    TFmain& w = showFolder(f, folder);
    ThumbnailGrid& grid = *w.ImageMView1;
    QTest::mouseMove(grid.viewport(), centreOf(grid, 1));
    EXPECT_TRUE(waitFor([&] { return !grid.toolTip().isEmpty(); }, 2000));
    EXPECT_EQ(grid.toolTip(), grid.GetImageFileName(1));
    EXPECT_TRUE(grid.toolTip().startsWith(QString::fromStdString(folder.string())));
    QTest::mouseMove(
        grid.viewport(), QPoint(grid.viewport()->width() - 5, grid.viewport()->height() - 5));
    EXPECT_TRUE(waitFor([&] { return grid.toolTip().isEmpty(); }, 2000));
}

TEST(ThumbnailGrid, DeleteAsksFirstAndRemovesOnlyOnYes)
{
    MainWindowFixture f;
    const std::filesystem::path folder = makeFolder(f.dir, "pics", 4);
    TFmain& w = showFolder(f, folder);
    ThumbnailGrid& grid = *w.ImageMView1;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 0));
    grid.Deselect();

    // Nothing selected: a notice, no question.
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(f.asker.messages, QStringList {QStringLiteral("삭제하실 이미지를 먼저 서택하세요!")});
    EXPECT_TRUE(f.asker.questions.isEmpty());

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(grid, 3));
    const QString doomed1 = grid.GetImageFileName(1);
    const QString doomed3 = grid.GetImageFileName(3);
    f.asker.answer = false;
    QTest::keyClick(&grid, Qt::Key_Delete);
    ASSERT_EQ(f.asker.questions.size(), 1);
    EXPECT_EQ(f.asker.questions[0], QStringLiteral("파일삭제|선택하신 파일을 삭제합니다."));
    EXPECT_EQ(grid.ImageCount(), 4);
    EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 2);
    EXPECT_TRUE(QFile::exists(doomed1));

    f.asker.answer = true;
    w.spSkinStatusPanel1->clear();
    child<QAction>(*w.MView_pop, "N4")->trigger();
    EXPECT_FALSE(QFile::exists(doomed1));
    EXPECT_FALSE(QFile::exists(doomed3));
    EXPECT_EQ(grid.ImageCount(), 2);
    EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 0);
    EXPECT_EQ(grid.CurrentImage(), -1);
    EXPECT_FALSE(w.spSkinStatusPanel1->text().isEmpty());
}

TEST(ThumbnailGrid, F5RefreshShowsFilesAddedSinceTheLastFill)
{
    MainWindowFixture f;
    const std::filesystem::path folder = makeFolder(f.dir, "pics", 2);
    TFmain& w = showFolder(f, folder);
    writeText(folder / "new.jpg", "x");
    QTest::mouseClick(w.ImageMView1->viewport(), Qt::LeftButton, {}, centreOf(*w.ImageMView1, 0));
    QTest::keyClick(w.ImageMView1, Qt::Key_F5);
    EXPECT_EQ(w.ImageMView1->ImageCount(), 3);
    EXPECT_EQ(w.ImageMView1->GetMultiSelectedImagesCount(), 0);
}

// A transparent picture's thumbnail shows the grid's white box where it is transparent, never
// the colours stored under those pixels.
TEST(ThumbnailGrid, TransparentPicturesShowTheBoxBackground)
{
    MainWindowFixture f;
    const std::filesystem::path folder = f.dir / "logos";
    std::filesystem::create_directory(folder);
    writePng(folder / "logo.png", 400, 300, 4, blueLogoOverHiddenRed(400, 300, 200), {});
    TFmain& w = f.open();
    f.refreshFrom(folder);
    f.showAndLoad();
    ThumbnailGrid& grid = *w.ImageMView1;
    const QRect cell = grid.visualRect(grid.model()->index(0, 0));
    const QImage shown = grid.viewport()->grab().toImage();
    // The picture is as wide as the box and centred in it: sample a quarter in from each side.
    const QPoint centre = cell.center();
    const int quarter = cell.width() / 4;
    const QPoint transparent = centre + QPoint(quarter - 4, 0);
    const QPoint opaque = centre - QPoint(quarter, 0);
    EXPECT_EQ(shown.pixelColor(transparent * shown.devicePixelRatio()), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(opaque * shown.devicePixelRatio()), QColor(Qt::blue));
}

} // namespace
