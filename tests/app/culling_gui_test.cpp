// Culling in the window, offscreen: the keys set stars, labels and rejects in the grid and in the
// viewer, the filter bar hides and counts, a RAW+JPEG pair shows once and its rating reaches
// both sidecars (read back by exiftool), and the grid sorts by capture time.
#include "tests/app/gui_test_support.h"

#include "app/cull_filter_bar.h"
#include "app/culling_controller.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "app/viewer_window.h"
#include "convert/decision_sidecar.h"
#include "tests/support/exiftool_reader.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pelmora::test;
using pelmora::ColourLabel;
using pelmora::PictureDecision;

namespace {

namespace fs = std::filesystem;

// Lists every .jpg, .JPG and .CR2 file and paints each in one colour: a RAW whose bytes are no
// picture still gets its thumbnail, as a camera's would.
class AnyPictureThumbnails : public ThumbnailProvider {
public:
    // The JPEG ending matches in either case because the pair test names its file IMG_1.JPG; the
    // RAW ending matches only as written, in capitals.
    bool isListed(const QString& path) const override
    {
        return path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
            || path.endsWith(QLatin1String(".CR2"));
    }
    // The path is ignored, so a file of plain text gets a picture too. The image is 3:2 within
    // maxSide, multiplied before dividing: 120 gives 120 x 80. The reported 6000 x 4000 does not
    // depend on it.
    GridThumbnail make(const QString&, int maxSide) const override
    {
        GridThumbnail result;
        result.image = QImage(maxSide, maxSide * 2 / 3, QImage::Format_RGB32);
        result.image.fill(QColor(0x55, 0x77, 0x99));
        result.width = 6000;
        result.height = 4000;
        result.bitsPerPixel = 24;
        return result;
    }
};

// Reads through a store made for this call and not through the window's CullingController, so a
// test can compare what lies beside the picture with what the window believes.
PictureDecision decisionOf(const fs::path& picture)
{
    return pelmora::DecisionStore().read(picture.string(), false).decision;
}

// Fixture for tests on one folder, "shoot". The helpers build paths from photos, which stays empty
// until openOn or the test itself sets it, so rowOf is of use only after that.
class Culling : public ::testing::Test {
protected:
    // Writes the files first and opens the window on them after. Names ending in .CR2 get plain
    // text, which is no picture, so tests that list one pass fakeThumbnails.
    void openOn(const std::vector<std::string>& names, bool fakeThumbnails = false)
    {
        photos = f.dir / "shoot";
        // An existing folder is no error here, so a test may create it beforehand to lay down
        // decisions and then call openOn.
        fs::create_directory(photos);
        for (const std::string& name : names) {
            if (name.ends_with(".CR2"))
                writeText(photos / name, "camera raw bytes");
            else
                writeJpeg(photos / name, 60, 40, QColor(0x80, 0x90, 0xA0));
        }
        if (fakeThumbnails)
            f.open(std::make_shared<AnyPictureThumbnails>());
        else
            f.open();
        f.refreshFrom(photos);
        f.showAndLoad();
        grid().setFocus();
    }

    // Asks the fixture for the window on each call, so it still holds after a test destroys the
    // window and opens another.
    ThumbnailGrid& grid() { return *f.window().ImageMView1; }
    CullingController& culling() { return *child<CullingController>(f.window(), "Culling"); }
    // Looked up afresh by full path at each use, since sorting, deleting and refreshing can move a
    // picture to another row.
    int rowOf(const std::string& name)
    {
        return grid().thumbnailModel()->rowOfPath(QString::fromStdString((photos / name).string()));
    }
    // Filtered pictures keep their rows and are only hidden, so hidden rows are skipped here. The
    // names come in row order, which lets the same helper check sorting.
    QStringList shownNames()
    {
        QStringList shown;
        for (int row = 0; row < grid().ImageCount(); ++row)
            if (!grid().isRowHidden(row))
                shown.append(QFileInfo(grid().GetImageFileName(row)).fileName());
        return shown;
    }
    QString countText() { return child<QLabel>(f.window(), "CullCount")->text(); }

    MainWindowFixture f;
    fs::path photos;
};

// Each decision is checked twice, in the sidecar and in the controller, so a key that reached only
// one of them fails.
TEST_F(Culling, KeysSetStarsLabelsAndRejectsInTheGrid)
{
    openOn({"a.jpg", "b.jpg", "c.jpg"});
    grid().SetCurrentImage(rowOf("b.jpg"));
    struct Step {
        char key;
        PictureDecision after;
    };
    // Each step starts from the result of the one before. The second 6 takes Red off again, while
    // 7 after 9 replaces Blue with Yellow. A reject takes the place of the stars, so u after x
    // leads to 0 and not back to 3; the label stays through both.
    const Step steps[] = {
        {'3', {3, ColourLabel::None}},
        {'6', {3, ColourLabel::Red}},
        {'6', {3, ColourLabel::None}},
        {'9', {3, ColourLabel::Blue}},
        {'x', {PictureDecision::kRejected, ColourLabel::Blue}},
        {'u', {0, ColourLabel::Blue}},
        {'5', {5, ColourLabel::Blue}},
        {'7', {5, ColourLabel::Yellow}},
        {'8', {5, ColourLabel::Green}},
        {'0', {0, ColourLabel::Green}},
        {'1', {1, ColourLabel::Green}},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&grid(), step.key);
        EXPECT_EQ(decisionOf(photos / "b.jpg"), step.after) << "after " << step.key;
        EXPECT_EQ(culling().decisionOf(grid().GetImageFileName(rowOf("b.jpg"))), step.after);
    }
    // Only the current picture may get a sidecar: neither showing the neighbours nor pressing keys
    // on b.jpg writes one for them.
    EXPECT_FALSE(fs::exists(photos / "a.jpg.xmp"));
    EXPECT_FALSE(fs::exists(photos / "c.jpg.xmp"));

    // A selection takes the change together.
    grid().SelectAll();
    QTest::keyClick(&grid(), '4');
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        EXPECT_EQ(decisionOf(photos / name).rating, 4) << name;
    // b.jpg ended the steps above at one star and Green. The 4 changes the stars alone, so Green
    // must still be in its sidecar.
    if (haveProgram("exiftool")) {
        auto tags = exiftoolValues(photos / "b.jpg.xmp", {"XMP-xmp:Rating", "XMP-xmp:Label"}, "-n");
        EXPECT_EQ(tags["Rating"], "4");
        EXPECT_EQ(tags["Label"], "Green");
    }
}

TEST_F(Culling, ViewerEntriesSetDecisionsOnThePictureItShows)
{
    openOn({"a.jpg", "b.jpg"});
    grid().SetCurrentImage(rowOf("a.jpg"));
    bool shown = false;
    // N6Click does not return until the viewer closes, so the steps inside the viewer run from a
    // timer that is started before the call.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // There is no modal viewer until the window has opened it; until then each tick returns
        // and the next one looks again.
        auto* view = qobject_cast<TFView*>(QApplication::activeModalWidget());
        if (!view)
            return;
        // Stopped before anything else, because events run while the steps below wait, and another
        // tick would start them a second time.
        poll.stop();
        shown = true;
        // The viewer's entries (the same actions and keys as the grid's, whose keys the test
        // above presses) act on the picture it shows.
        auto trigger = [view](const char* name) {
            // A failed ASSERT leaves only this small lambda, so the outer one still gets to
            // done(0) and N6Click can return.
            QAction* action = view->findChild<QAction*>(QString::fromLatin1(name));
            ASSERT_NE(action, nullptr) << name;
            EXPECT_FALSE(action->shortcut().isEmpty()) << name;
            action->trigger();
        };
        trigger("Stars2");
        trigger("LabelGreen");
        // The arrow key steps to the next picture; the entries then act on it.
        QTest::keyClick(view, Qt::Key_Right);
        // Reject must not fire before the step is done. On a.jpg it would replace the two stars,
        // and the check of a.jpg below would fail.
        waitFor([&] { return view->file().endsWith(QLatin1String("b.jpg")); });
        trigger("Reject");
        view->done(0);
    });
    poll.start(20);
    f.window().N6Click();
    ASSERT_TRUE(shown);
    // The parentheses around the braced value are needed: the preprocessor would otherwise split
    // the macro's arguments at the comma inside the braces.
    EXPECT_EQ(decisionOf(photos / "a.jpg"), (PictureDecision {2, ColourLabel::Green}));
    EXPECT_EQ(decisionOf(photos / "b.jpg").rating, PictureDecision::kRejected);
    // The grid shows what the viewer decided.
    EXPECT_EQ(culling().decisionOf(grid().GetImageFileName(rowOf("b.jpg"))).rating,
        PictureDecision::kRejected);
}

TEST_F(Culling, FilterBarHidesCountsAndIsRemembered)
{
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
    photos = f.dir / "shoot";
    fs::create_directory(photos);
    const PictureDecision decisions[] = {{5, ColourLabel::Red}, {3, ColourLabel::None},
        {PictureDecision::kRejected, ColourLabel::Red}, {0, ColourLabel::Blue},
        {1, ColourLabel::None}};
    // The decisions are written before the pictures exist, by path alone. openOn then adds the
    // JPEGs, so the window finds the sidecars in place when it first lists the folder.
    for (size_t i = 0; i < names.size(); ++i)
        pelmora::DecisionStore().write((photos / names[i]).string(), decisions[i]);
    openOn(names);
    EXPECT_EQ(culling().totalCount(), 5);
    EXPECT_EQ(countText(), QStringLiteral("5 / 5장"));

    // Entry 3 keeps three stars and more: a.jpg with 5 and b.jpg with 3 stay, while the reject,
    // the 0 and the 1 go. The total after the slash does not change.
    child<QComboBox>(f.window(), "CullStars")->setCurrentIndex(3);
    EXPECT_EQ(shownNames(), (QStringList {"a.jpg", "b.jpg"}));
    EXPECT_EQ(countText(), QStringLiteral("2 / 5장"));
    child<QComboBox>(f.window(), "CullStars")->setCurrentIndex(0);
    // A reject keeps its label, so c.jpg counts as red until the next filter is added. The filters
    // narrow together: red and not rejected leaves a.jpg alone.
    child<QToolButton>(f.window(), "CullLabelRed")->setChecked(true);
    EXPECT_EQ(shownNames(), (QStringList {"a.jpg", "c.jpg"}));
    child<QCheckBox>(f.window(), "CullHideRejected")->setChecked(true);
    EXPECT_EQ(shownNames(), (QStringList {"a.jpg"}));
    // Red has to go first, because d.jpg is blue. The capital D then finds d.jpg, so the name
    // filter does not mind case.
    child<QToolButton>(f.window(), "CullLabelRed")->setChecked(false);
    child<QLineEdit>(f.window(), "CullName")->setText(QStringLiteral("D"));
    EXPECT_EQ(shownNames(), (QStringList {"d.jpg"}));
    EXPECT_EQ(countText(), QStringLiteral("1 / 5장"));
    // Rejects are still hidden, so c.jpg is the one picture that does not come back.
    child<QLineEdit>(f.window(), "CullName")->clear();
    EXPECT_EQ(shownNames(), (QStringList {"a.jpg", "b.jpg", "d.jpg", "e.jpg"}));

    // A key that rejects a picture hides it at once under this filter.
    grid().SetCurrentImage(rowOf("e.jpg"));
    QTest::keyClick(&grid(), 'x');
    EXPECT_EQ(shownNames(), (QStringList {"a.jpg", "b.jpg", "d.jpg"}));
    EXPECT_EQ(countText(), QStringLiteral("3 / 5장"));

    // "Select all shown" takes exactly the pictures in view.
    child<QPushButton>(f.window(), "CullSelectShown")->click();
    QStringList selected;
    for (int i = 0; i < grid().GetMultiSelectedImagesCount(); ++i)
        selected.append(
            QFileInfo(grid().GetImageFileName(grid().GetMultiSelectedImages(i))).fileName());
    // Sorted so that the check does not rest on the order in which the grid lists its selection.
    selected.sort();
    EXPECT_EQ(selected, (QStringList {"a.jpg", "b.jpg", "d.jpg"}));

    // The settings file keeps the filter for the next start.
    const std::string ini = readText(f.settings);
    EXPECT_NE(ini.find("HideRejected = yes"), std::string::npos) << ini;
    // The first window is gone before the second opens, so the ticked box can only come from the
    // settings file, and the absence of e.jpg from its sidecar.
    f.destroyWindow();
    f.open();
    f.refreshFrom(photos);
    EXPECT_TRUE(child<QCheckBox>(f.window(), "CullHideRejected")->isChecked());
    EXPECT_EQ(shownNames(), (QStringList {"a.jpg", "b.jpg", "d.jpg"}));
}

TEST_F(Culling, PairShowsOnceAndItsRatingReachesBothSidecars)
{
    openOn({"IMG_1.CR2", "IMG_1.JPG", "IMG_2.jpg"}, true);
    EXPECT_EQ(shownNames(), (QStringList {"IMG_1.CR2", "IMG_2.jpg"}));
    // Three files, yet the total is 2 as well: the hidden half of a pair is left out of both
    // numbers, unlike a picture hidden by the filter.
    EXPECT_EQ(countText(), QStringLiteral("2 / 2장"));
    grid().SetCurrentImage(rowOf("IMG_1.CR2"));
    QTest::keyClick(&grid(), '5');
    QTest::keyClick(&grid(), '6');
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG"}) {
        EXPECT_EQ(decisionOf(photos / name), (PictureDecision {5, ColourLabel::Red})) << name;
        if (haveProgram("exiftool")) {
            // The sidecar's name is the whole file name plus .xmp, so IMG_1.CR2.xmp and
            // IMG_1.JPG.xmp stand side by side instead of sharing one file.
            auto tags = exiftoolValues(
                photos / (std::string(name) + ".xmp"), {"XMP-xmp:Rating", "XMP-xmp:Label"}, "-n");
            EXPECT_EQ(tags["Rating"], "5") << name;
            EXPECT_EQ(tags["Label"], "Red") << name;
        }
    }
    EXPECT_FALSE(fs::exists(photos / "IMG_2.jpg.xmp"));

    // Shown apart, the JPEG is a picture of its own.
    child<QCheckBox>(f.window(), "CullPairs")->setChecked(false);
    EXPECT_EQ(shownNames(), (QStringList {"IMG_1.CR2", "IMG_1.JPG", "IMG_2.jpg"}));
    child<QCheckBox>(f.window(), "CullPairs")->setChecked(true);

    // "Select all" leaves the pair's JPEG out, so the batch converts the RAW.
    grid().SelectAll();
    QStringList selected;
    for (int i = 0; i < grid().GetMultiSelectedImagesCount(); ++i)
        selected.append(
            QFileInfo(grid().GetImageFileName(grid().GetMultiSelectedImages(i))).fileName());
    selected.sort();
    EXPECT_EQ(selected, (QStringList {"IMG_1.CR2", "IMG_2.jpg"}));

    // Deleting the pair asks; No keeps the JPEG.
    grid().SetCurrentImage(rowOf("IMG_1.CR2"));
    // Two answers are set: yes to the plain question, so the RAW is deleted, and No to the
    // three-way one about its JPEG.
    f.asker.answer = true;
    f.asker.threeWayAnswer = UserAsker::Answer::No;
    f.window().N4Click();
    EXPECT_TRUE(f.asker.questions.join(QLatin1Char('\n')).contains(QStringLiteral("RAW+JPG")))
        << f.asker.questions.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(fs::exists(photos / "IMG_1.CR2"));
    EXPECT_TRUE(fs::exists(photos / "IMG_1.JPG"));
}

// What the filter hides is no neighbour: after a delete the next shown picture is current, and a
// picture that turns up in a refresh in place is filtered like the others.
TEST_F(Culling, DeleteAndRefreshInPlaceKeepToWhatTheFilterShows)
{
    photos = f.dir / "shoot";
    fs::create_directory(photos);
    pelmora::DecisionStore().write(
        (photos / "c.jpg").string(), {PictureDecision::kRejected, ColourLabel::None});
    openOn({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    child<QCheckBox>(f.window(), "CullHideRejected")->setChecked(true);
    ASSERT_EQ(shownNames(), (QStringList {"a.jpg", "b.jpg", "d.jpg"}));

    // The row after b.jpg is the hidden c.jpg, so a delete that simply took the next row would
    // make a picture current that nobody can see.
    grid().SetCurrentImage(rowOf("b.jpg"));
    f.asker.answer = true;
    f.window().N4Click();
    ASSERT_FALSE(fs::exists(photos / "b.jpg"));
    EXPECT_EQ(QFileInfo(grid().GetImageFileName(grid().CurrentImage())).fileName(),
        QStringLiteral("d.jpg"));

    writeJpeg(photos / "e.jpg", 60, 40, QColor(0x80, 0x90, 0xA0));
    // Written before Resync, so the reject is there when the grid first meets e.jpg.
    pelmora::DecisionStore().write(
        (photos / "e.jpg").string(), {PictureDecision::kRejected, ColourLabel::None});
    writeJpeg(photos / "f.jpg", 60, 40, QColor(0x80, 0x90, 0xA0));
    grid().Resync();
    // Five files remain, a, c, d, e and f; c.jpg and e.jpg are rejects, which gives 3 of 5.
    EXPECT_EQ(shownNames(), (QStringList {"a.jpg", "d.jpg", "f.jpg"}));
    EXPECT_EQ(countText(), QStringLiteral("3 / 5장"));
}

TEST_F(Culling, SortsByCaptureTimeWithTheFileTimeForPicturesWithoutOne)
{
    if (!haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool writes the capture times";
    photos = f.dir / "shoot";
    fs::create_directory(photos);
    const std::pair<const char*, const char*> shots[] = {{"a.jpg", "2024:03:01 10:00:00"},
        {"b.jpg", "2024:01:01 10:00:00"}, {"c.jpg", "2024:02:01 10:00:00"}, {"d.jpg", nullptr}};
    for (const auto& [name, time] : shots) {
        writeJpeg(photos / name, 40, 30, QColor(0x40, 0x60, 0x80));
        // d.jpg has no time here and so gets no capture time. The overwrite option keeps exiftool
        // from leaving a copy of each original in the folder.
        if (time)
            runCommand("exiftool -q -overwrite_original -DateTimeOriginal=" + shellQuote(time) + " "
                + shellQuote((photos / name).string()));
    }
    // Older than every capture time: it sorts first.
    runCommand("touch -d '2023-06-01 12:00' " + shellQuote((photos / "d.jpg").string()));
    // Opened directly and not through openOn, which would write the JPEGs anew and lose both the
    // capture times and the file time of d.jpg.
    f.open();
    f.refreshFrom(photos);
    EXPECT_EQ(shownNames(), (QStringList {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    // Entry 1 sorts by time, oldest first: d.jpg by its file time of June 2023, then January,
    // February and March 2024. Name order would give a, b, c, d, so the two cannot be confused.
    child<QComboBox>(f.window(), "CullSort")->setCurrentIndex(1);
    EXPECT_EQ(shownNames(), (QStringList {"d.jpg", "b.jpg", "c.jpg", "a.jpg"}));
    EXPECT_NE(readText(f.settings).find("Sort = time"), std::string::npos);
}

// Thumbnails in colours of their own, so that a picture of the grid shows the decisions over
// something like a shoot.
class ShootThumbnails : public AnyPictureThumbnails {
public:
    GridThumbnail make(const QString& path, int maxSide) const override
    {
        GridThumbnail result = AnyPictureThumbnails::make(path, maxSide);
        // Taken from the name without its ending, so both halves of a pair get the same colour.
        // The remainder keeps the hue within 0 to 359.
        const int hue = static_cast<int>(qHash(QFileInfo(path).completeBaseName()) % 360);
        const QColor top = QColor::fromHsv(hue, 120, 210);
        // The hue wraps round the colour circle: 340 at the top gives 20 at the bottom.
        const QColor bottom = QColor::fromHsv((hue + 40) % 360, 160, 90);
        for (int y = 0; y < result.image.height(); ++y) {
            // Runs from 0 in the top row to 1 in the bottom one. The max keeps an image one row
            // high from dividing by zero.
            const double t = double(y) / std::max(1, result.image.height() - 1);
            const QColor row = QColor::fromRgbF(top.redF() * (1 - t) + bottom.redF() * t,
                top.greenF() * (1 - t) + bottom.greenF() * t,
                top.blueF() * (1 - t) + bottom.blueF() * t);
            for (int x = 0; x < result.image.width(); ++x)
                result.image.setPixelColor(x, y, row);
        }
        return result;
    }
};

TEST_F(Culling, AShootWithDecisionsCountsWhatTheFilterShows)
{
    photos = f.dir / "shoot";
    fs::create_directory(photos);
    const std::vector<std::pair<std::string, PictureDecision>> shoot
        = {{"DSC_0101.CR2", {5, ColourLabel::Red}}, {"DSC_0101.JPG", {5, ColourLabel::Red}},
            {"DSC_0102.jpg", {3, ColourLabel::None}},
            {"DSC_0103.jpg", {PictureDecision::kRejected, ColourLabel::None}},
            {"DSC_0104.jpg", {4, ColourLabel::Green}}, {"DSC_0105.jpg", {0, ColourLabel::Blue}},
            {"DSC_0106.jpg", {2, ColourLabel::None}}, {"DSC_0107.jpg", {1, ColourLabel::Yellow}},
            {"DSC_0108.jpg", {PictureDecision::kRejected, ColourLabel::None}},
            {"DSC_0109.jpg", {3, ColourLabel::Purple}}, {"DSC_0110.jpg", {0, ColourLabel::None}}};
    for (const auto& [name, decision] : shoot) {
        // Even the files named as JPEGs hold only text, so this test opens the window itself with
        // thumbnails that do not read the file.
        writeText(photos / name, "picture bytes");
        pelmora::DecisionStore().write((photos / name).string(), decision);
    }
    f.open(std::make_shared<ShootThumbnails>());
    f.window().resize(1180, 720);
    f.refreshFrom(photos);
    f.showAndLoad();
    // Eleven files make ten pictures, because the two DSC_0101 files are a pair.
    EXPECT_EQ(countText(), QStringLiteral("10 / 10장"));
    grid().SetCurrentImage(rowOf("DSC_0104.jpg"));
    // Taken before the filter is set, while the rejects are still in the grid.
    saveScreenshotIfAsked(f.window(), "PELMORA_CULLING_SCREENSHOT");
    child<QCheckBox>(f.window(), "CullHideRejected")->setChecked(true);
    // The two rejects, 0103 and 0108, leave the count but not the total.
    EXPECT_EQ(countText(), QStringLiteral("8 / 10장"));
    EXPECT_FALSE(shownNames().contains(QStringLiteral("DSC_0103.jpg")));
    // Four stars and more: the pair has 5 and 0104 has 4, while 0102 and 0109 just miss with 3.
    child<QComboBox>(f.window(), "CullStars")->setCurrentIndex(4);
    EXPECT_EQ(shownNames(), (QStringList {"DSC_0101.CR2", "DSC_0104.jpg"}));
    EXPECT_EQ(countText(), QStringLiteral("2 / 10장"));
}

// Groups of three are counted from the right, so the first may be shorter: 2041 splits into 2 and
// 041, keeping its zero. Numbers below a thousand get no separator, and zero still gives a digit.
TEST(CullCount, ThousandsAreSetApart)
{
    EXPECT_EQ(CullFilterBar::groupedNumber(2041), QStringLiteral("2 041"));
    EXPECT_EQ(CullFilterBar::groupedNumber(312), QStringLiteral("312"));
    EXPECT_EQ(CullFilterBar::groupedNumber(1234567), QStringLiteral("1 234 567"));
    EXPECT_EQ(CullFilterBar::groupedNumber(0), QStringLiteral("0"));
}

} // namespace
