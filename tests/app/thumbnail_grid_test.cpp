#include "tests/app/gui_test_support.h"

#include "app/file_trash.h"
#include "app/folder_tree.h"
#include "app/platform_thumbnail_provider.h"
#include "app/roll_up_section.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/dng_builder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace pelmora::test;

namespace {

// Lists *.jpg only and paints every thumbnail in one colour; files named "broken*" fail, files
// named "meta*" fail with their metadata read. It can be held, to catch work that is still
// pending.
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
        if (path.contains(QLatin1String("meta"))) {
            result.metadataOnly = true;
            result.width = 6000;
            result.height = 4000;
            return result;
        }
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

    EXPECT_EQ(f.asker.cautious, 1) << "the question must have No as its default";

    f.asker.answer = true;
    w.spSkinStatusPanel1->clear();
    child<QAction>(*w.MView_pop, "N4")->trigger();
    EXPECT_FALSE(QFile::exists(doomed1));
    EXPECT_FALSE(QFile::exists(doomed3));
    // Into the trash (the test's own), from where they can come back.
    const std::filesystem::path trash = f.dir / "xdg-data" / "Trash" / "files";
    for (const QString& doomed : {doomed1, doomed3})
        EXPECT_TRUE(std::filesystem::exists(trash / QFileInfo(doomed).fileName().toStdString()))
            << doomed.toStdString();
    EXPECT_EQ(f.asker.questions.size(), 2) << "the trash took them: no second question";
    EXPECT_EQ(grid.ImageCount(), 2);
    // The last picture went: the one before it carries on, alone in the selection.
    EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 1);
    EXPECT_EQ(grid.CurrentImage(), 1);
    EXPECT_EQ(names(grid), (QStringList {"img0.jpg", "img2.jpg"}));
    EXPECT_FALSE(w.spSkinStatusPanel1->text().isEmpty());
}

// After a delete the neighbour of what went is current and selected, the EXIF panel shows it,
// and the arrow keys go on from there; the grid keeps its place.
TEST(ThumbnailGrid, AfterADeleteTheNextPictureIsCurrentAndThePanelFollows)
{
    struct Case {
        std::vector<int> doomed;
        QString current; // empty: nothing is left
    };
    const Case cases[] = {
        {{1, 2}, "img3.jpg"},     // the one after the deleted ones
        {{3, 1}, "img4.jpg"},     // after the last of them in the grid, not in the selection
        {{4, 5}, "img3.jpg"},     // at the end: the one before
        {{0}, "img1.jpg"},        // at the start
        {{0, 1, 2, 3, 4, 5}, ""}, // all of them
    };
    for (const Case& c : cases) {
        MainWindowFixture f;
        f.asker.answer = true;
        const std::filesystem::path folder = makeFolder(f.dir, "pics", 6);
        TFmain& w = showFolder(f, folder);
        ThumbnailGrid& grid = *w.ImageMView1;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, c.doomed[0]));
        for (size_t i = 1; i < c.doomed.size(); ++i)
            QTest::mouseClick(
                grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(grid, c.doomed[i]));
        ASSERT_EQ(grid.GetMultiSelectedImagesCount(), static_cast<int>(c.doomed.size()));
        QTest::keyClick(&grid, Qt::Key_Delete);
        ASSERT_EQ(grid.ImageCount(), 6 - static_cast<int>(c.doomed.size()));
        if (c.current.isEmpty()) {
            EXPECT_EQ(grid.CurrentImage(), -1);
            EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 0);
            EXPECT_EQ(w.Label_File->text(), QStringLiteral("File : "));
            continue;
        }
        const int current = grid.CurrentImage();
        ASSERT_GE(current, 0) << c.current.toStdString();
        EXPECT_EQ(QFileInfo(grid.GetImageFileName(current)).fileName(), c.current);
        EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 1);
        EXPECT_EQ(grid.GetMultiSelectedImages(0), current);
        EXPECT_EQ(w.Label_File->text(), QStringLiteral("File : ") + c.current);
        // The keyboard carries on from the new current picture, not from the grid's start.
        const QString before
            = current > 0 ? QFileInfo(grid.GetImageFileName(current - 1)).fileName() : QString();
        QTest::keyClick(&grid, Qt::Key_Left);
        EXPECT_EQ(QFileInfo(grid.GetImageFileName(grid.CurrentImage())).fileName(),
            current > 0 ? before : c.current);
    }
}

// A trash that takes nothing (no trash on the file system): the files are deleted for good only
// after a second question that says so.
TEST(ThumbnailGrid, DeleteWithoutATrashAsksAgainBeforeDeletingForGood)
{
    struct RefusingTrash : FileTrash {
        RefusingTrash() { FileTrash::install(this); }
        ~RefusingTrash() override { FileTrash::install(nullptr); }
        bool moveToTrash(const QString&) override { return false; }
    } refusing;
    MainWindowFixture f;
    const std::filesystem::path folder = makeFolder(f.dir, "pics", 3);
    TFmain& w = showFolder(f, folder);
    ThumbnailGrid& grid = *w.ImageMView1;
    grid.SelectAll();
    const QString first = grid.GetImageFileName(0);

    f.asker.answers = {true, false};
    w.N4Click();
    ASSERT_EQ(f.asker.questions.size(), 2);
    EXPECT_TRUE(
        f.asker.questions[1].contains(QStringLiteral("영구 삭제한 파일은 복구할 수 없습니다")))
        << f.asker.questions[1].toStdString();
    EXPECT_TRUE(f.asker.questions[1].contains(QFileInfo(first).fileName()));
    EXPECT_EQ(f.asker.cautious, 2);
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_EQ(grid.ImageCount(), 3);

    grid.SelectAll();
    f.asker.answers = {true, true};
    w.N4Click();
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(grid.ImageCount(), 0);
}

// The real question box: Enter right after Del answers No.
TEST(ThumbnailGrid, TheDeleteQuestionsDefaultButtonIsNo)
{
    UserAsker::install(nullptr);
    bool defaultWasNo = false;
    std::function<void()> look = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(20, look);
            return;
        }
        defaultWasNo = box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, Qt::Key_Return);
    };
    QTimer::singleShot(0, look);
    UserAsker asker;
    EXPECT_FALSE(asker.askYesNoDefaultNo(nullptr, QStringLiteral("파일삭제"),
        QStringLiteral("선택하신 파일을 삭제합니다."), QMessageBox::Information));
    EXPECT_TRUE(defaultWasNo);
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

// A transparent picture's thumbnail shows a checkerboard where it is transparent, so white
// artwork stays visible, and never the colours stored under those pixels.
TEST(ThumbnailGrid, TransparentPicturesShowACheckerboard)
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
    const QPoint opaque = centre - QPoint(quarter, 0);
    EXPECT_EQ(shown.pixelColor(opaque * shown.devicePixelRatio()), QColor(Qt::blue));
    // Along a row of the transparent part: light and dark squares, nothing else.
    QSet<QRgb> seen;
    for (int dx = 0; dx < 24; ++dx)
        seen.insert(
            shown.pixel((centre + QPoint(quarter - 30 + dx, 0)) * shown.devicePixelRatio()));
    EXPECT_EQ(seen, (QSet<QRgb> {qRgb(0xCC, 0xCC, 0xCC), qRgb(0x99, 0x99, 0x99)}));
}

// The keyboard's current picture has a frame of its own, whether selected or not.
TEST(ThumbnailGrid, TheCurrentPictureHasAFocusFrameApartFromTheSelection)
{
    MainWindowFixture f;
    const std::filesystem::path folder = makeFolder(f.dir, "pics", 4);
    TFmain& w = showFolder(f, folder);
    ThumbnailGrid& grid = *w.ImageMView1;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 1));
    // Ctrl moves the keyboard's place without touching the selection.
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(grid.hasFocus());
    ASSERT_EQ(grid.currentIndex().row(), 2);
    ASSERT_EQ(grid.GetMultiSelectedImagesCount(), 1);
    ASSERT_EQ(grid.GetMultiSelectedImages(0), 1);
    const QImage shown = grid.viewport()->grab().toImage();
    // Pixels near the frame's blue along the cell's top edge, just inside it.
    auto framed = [&](int row) {
        const QRect cell = grid.visualRect(grid.model()->index(row, 0));
        int count = 0;
        for (int x = cell.left() + 10; x < cell.right() - 10; ++x) {
            for (int y = cell.top() + 1; y <= cell.top() + 4; ++y) {
                const QColor c = shown.pixelColor(QPoint(x, y) * shown.devicePixelRatio());
                count += std::abs(c.red() - 0x6F) + std::abs(c.green() - 0xA8)
                        + std::abs(c.blue() - 0xDC)
                    < 60;
            }
        }
        return count;
    };
    EXPECT_GT(framed(2), 10);
    EXPECT_EQ(framed(1), 0); // selected, not current
    EXPECT_EQ(framed(0), 0);
}

// Another folder opens at its first pictures, wherever the last one was left; the same folder
// filled again (F5, after a batch) stays where the user was.
TEST(ThumbnailGrid, AnotherFolderOpensAtTheTopTheSameFolderKeepsItsPlace)
{
    MainWindowFixture f;
    const std::filesystem::path big = makeFolder(f.dir, "big", 0);
    const std::filesystem::path other = makeFolder(f.dir, "other", 0);
    for (int i = 0; i < 120; ++i) {
        writeText(big / ("b" + std::to_string(1000 + i) + ".jpg"), "x");
        writeText(other / ("o" + std::to_string(1000 + i) + ".jpg"), "x");
    }
    TFmain& w = showFolder(f, big);
    ThumbnailGrid& grid = *w.ImageMView1;
    QScrollBar* bar = grid.verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 2000; }));
    bar->setValue(1500);

    f.refreshFrom(other);
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 2000; }));
    QTest::qWait(50);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(grid.ImageAtPos(centreOf(grid, 0)), 0);
    EXPECT_TRUE(grid.viewport()->rect().contains(centreOf(grid, 0)));

    bar->setValue(1200);
    QTest::keyClick(&grid, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 2000; }));
    QTest::qWait(50);
    EXPECT_EQ(bar->value(), 1200);
}

// Space adds the current picture to the selection or takes it out; Enter opens it.
TEST(ThumbnailGrid, SpaceTogglesTheCurrentPictureAndEnterOpensIt)
{
    MainWindowFixture f;
    TFmain& w = showFolder(f, makeFolder(f.dir, "pics", 4));
    ThumbnailGrid& grid = *w.ImageMView1;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 0));
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ControlModifier); // moves without selecting
    EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 1);
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 2);
    EXPECT_EQ(grid.CurrentImage(), 1);
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(grid.GetMultiSelectedImagesCount(), 1);
    EXPECT_EQ(grid.GetMultiSelectedImages(0), 0);

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 2));
    QString opened;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* viewer = QApplication::activeModalWidget()) {
            poll.stop();
            opened = viewer->windowTitle();
            viewer->close();
        }
    });
    poll.start(20);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(opened, grid.GetImageFileName(2));
}

// A file whose picture cannot be made but whose metadata can stays listed with a placeholder
// and its full size; a file unreadable even so leaves the grid.
TEST(ThumbnailGrid, AMetadataOnlyFileStaysWithAPlaceholder)
{
    MainWindowFixture f;
    const std::filesystem::path folder = makeFolder(f.dir, "pics", 0);
    for (const char* name : {"a.jpg", "broken.jpg", "meta.jpg"})
        writeText(folder / name, "x");
    TFmain& w = showFolder(f, folder);
    ThumbnailGrid& grid = *w.ImageMView1;
    ASSERT_EQ(names(grid), (QStringList {QStringLiteral("a.jpg"), QStringLiteral("meta.jpg")}));
    const QModelIndex meta = grid.model()->index(1, 0);
    EXPECT_TRUE(meta.data(ThumbnailModel::PlaceholderRole).toBool());
    EXPECT_FALSE(grid.model()->index(0, 0).data(ThumbnailModel::PlaceholderRole).toBool());
    EXPECT_EQ(grid.ImageOriginalWidth(1), 6000);
    // It paints as a placeholder, not as a picture still loading.
    const QImage shot = grid.viewport()->grab().toImage();
    const QRect box = grid.visualRect(meta);
    int dark = 0;
    for (int y = box.top(); y < box.top() + box.height() * 2 / 3; ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            dark += qGray(shot.pixel(x, y)) < 200 && qGray(shot.pixel(x, y)) > 100;
    EXPECT_GT(dark, 20) << "no placeholder drawn";
}

// Camera files whose image data the decoder refuses (real files with their pictures cut out)
// stay listed, and the panel shows their EXIF.
TEST(ThumbnailGrid, RawFilesWithoutUsablePicturesKeepTheirPlaceAndTheirExif)
{
    const auto shared = sharedDir();
    if (!shared || !std::filesystem::exists(*shared / "corpus/exif/files/CanonRaw.cr2"))
        GTEST_SKIP() << "the shared corpus is not here";
    const std::filesystem::path corpus = *shared / "corpus" / "exif" / "files";
    if (!std::filesystem::exists(std::filesystem::path(PELMORA_BIN_DIR) / "rawlib.so"))
        GTEST_SKIP() << "rawlib.so is not built";
    MainWindowFixture f;
    const std::filesystem::path folder = f.dir / "raw";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(corpus / "CanonRaw.cr2", folder / "CanonRaw.cr2");
    writeText(folder / "IMG_0003.NEF", "not really a raw file");
    TFmain& w = f.open(std::make_shared<PlatformThumbnailProvider>());
    f.refreshFrom(folder);
    f.showAndLoad();
    ASSERT_EQ(names(*w.ImageMView1), QStringList {QStringLiteral("CanonRaw.cr2")});
    EXPECT_TRUE(w.ImageMView1->model()->index(0, 0).data(ThumbnailModel::PlaceholderRole).toBool());
    QTest::mouseClick(w.ImageMView1->viewport(), Qt::LeftButton, {}, centreOf(*w.ImageMView1, 0));
    ASSERT_TRUE(waitFor([&] { return w.ListView1->topLevelItemCount() > 0; }));
    EXPECT_EQ(w.ListView1->topLevelItem(0)->text(1), QStringLiteral("Canon"));
    EXPECT_EQ(w.ListView1->topLevelItem(1)->text(1), QStringLiteral("Canon EOS 350D DIGITAL"));
}

// A picture with its own RAW settings file carries a badge; the caption's second line with
// size and date comes and goes with its choice, and the cells grow to hold it.
TEST(ThumbnailGrid, RawSettingsBadgeAndFileDetails)
{
    MainWindowFixture f;
    const std::filesystem::path folder = makeFolder(f.dir, "pics", 2);
    writeText(folder / "img1.pmz", "[RAW Option]\nawb=yes\n");
    TFmain& w = showFolder(f, folder);
    ThumbnailGrid& grid = *w.ImageMView1;
    QAbstractItemModel& model = *grid.model();
    EXPECT_FALSE(model.index(0, 0).data(ThumbnailModel::RawSettingsRole).toBool());
    EXPECT_TRUE(model.index(1, 0).data(ThumbnailModel::RawSettingsRole).toBool());
    const QString details = model.index(0, 0).data(ThumbnailModel::DetailsRole).toString();
    const QString day = QFileInfo(grid.GetImageFileName(0)).lastModified().toString("yyyy-MM-dd");
    EXPECT_TRUE(details.contains(QStringLiteral(" KB"))) << details.toStdString();
    EXPECT_TRUE(details.contains(day)) << details.toStdString();

    const int cellHeight = grid.gridSize().height();
    w.show();
    child<RollUpSection>(w, "ThumbnailOption")->setRolled(false);
    QTest::mouseClick(w.ShowFileInfo, Qt::LeftButton);
    EXPECT_TRUE(grid.ShowFileDetails());
    EXPECT_EQ(grid.gridSize().height(), cellHeight + grid.fontMetrics().height());
    w.spSkinButton1Click();
    EXPECT_NE(readText(f.settings).find("FileInfo = yes"), std::string::npos);
    TFmain& again = f.open(std::make_shared<FakeThumbnails>());
    EXPECT_TRUE(again.ShowFileInfo->isChecked());
    EXPECT_TRUE(again.ImageMView1->ShowFileDetails());
}

// Thousands of files cost a few screens of thumbnails: pictures far from the view are dropped
// (and made again when the view comes back), work for rows scrolled past is called off.
TEST(ThumbnailGrid, OnlyAFewScreensOfThumbnailsAreKept)
{
    MainWindowFixture f;
    const std::filesystem::path folder = makeFolder(f.dir, "many", 0);
    for (int i = 0; i < 600; ++i)
        writeText(folder / ("img" + std::to_string(1000 + i) + ".jpg"), "x");
    auto provider = std::make_shared<FakeThumbnails>();
    TFmain& w = f.open(provider);
    f.refreshFrom(folder);
    f.showAndLoad();
    ThumbnailGrid& grid = *w.ImageMView1;
    ThumbnailModel& model = *grid.thumbnailModel();
    const int screen = model.cachedCount();
    ASSERT_GT(screen, 0);
    QScrollBar* bar = grid.verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 20 * grid.gridSize().height(); }));

    // Through the whole folder a page at a time while decoding is slow, then straight back to
    // the top.
    provider->hold = true;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        grid.viewport()->repaint();
        QCoreApplication::processEvents();
    }
    provider->hold = false;
    model.waitForWorkers();
    QCoreApplication::processEvents();
    grid.viewport()->repaint();
    const int bound = (2 * ThumbnailModel::kScreensCached + 2) * screen;
    EXPECT_LE(model.cachedCount(), bound);
    EXPECT_LT(provider->calls.load(), 600) << "rows scrolled past were all made";
    bar->setValue(0);
    const int callsBefore = provider->calls.load();
    f.showAndLoad();
    EXPECT_GT(provider->calls.load(), callsBefore); // the first rows were dropped, made again
    EXPECT_NE(model.thumbnail(0), nullptr);
    EXPECT_LE(model.cachedCount(), bound);
    EXPECT_EQ(grid.ImageOriginalWidth(599), 4000); // what is known of the full image stays
}

} // namespace
