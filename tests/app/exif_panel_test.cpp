#include "tests/app/gui_test_support.h"

#include "app/elided_label.h"
#include "app/roll_up_section.h"
#include "app/thumbnail_grid.h"
#include "imaging/image_io.h"
#include "metadata/io_params_keys.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

using Rows = std::vector<std::pair<QString, QString>>;

// A 64 x 48 JPEG written by our own writer, carrying the record's EXIF fields.
void writeExifJpeg(
    const std::filesystem::path& file, const std::function<void(pelmora::TIOParamsVals&)>& fill)
{
    pelmora::TImageIO io;
    io.Bitmap().Allocate(64, 48, pelmora::TIEPixelFormat::ie24RGB);
    io.Bitmap().Fill(pelmora::TRGB {40, 120, 200});
    pelmora::TIOParamsVals& p = io.Params();
    fill(p);
    p.EXIF_HASEXIF = true;
    io.SaveToFileJpeg(file.string());
}

Rows panelRows(const QTreeWidget& list)
{
    Rows rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        rows.emplace_back(list.topLevelItem(i)->text(0), list.topLevelItem(i)->text(1));
    return rows;
}

Rows expectedRows(const std::vector<const char*>& values)
{
    static const char* const kCaptions[]
        = {"Make", "Model", "Lens", "Software", "Date/Time", "Date/Time Original", "Shutter Speed",
            "F-Number", "White Balance", "Focal Length", "Exposure Bias Value", "Metering Mode",
            "ISO", "Exposure Mode", "Copyright", "Artist", "Description", "Windows XP..........",
            "Author", "Title", "Subject", "Keywords", "Comment", "EXIF Version"};
    Rows rows;
    for (size_t i = 0; i < std::size(kCaptions); ++i)
        rows.emplace_back(QString::fromUtf8(kCaptions[i]),
            i < values.size() ? QString::fromUtf8(values[i]) : QString());
    return rows;
}

QPoint centreOf(ThumbnailGrid& grid, int row)
{
    return grid.visualRect(grid.model()->index(row, 0)).center();
}

// Clicks an entry and waits until the list holds the rows of that entry's file.
void clickAndWait(TFmain& w, int row, const QString& make)
{
    QTest::mouseClick(w.ImageMView1->viewport(), Qt::LeftButton, {}, centreOf(*w.ImageMView1, row));
    ASSERT_TRUE(waitFor([&] {
        return w.ListView1->topLevelItemCount() > 0
            && w.ListView1->topLevelItem(0)->text(1) == make;
    }));
}

class ExifPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = f.dir / "pics";
        std::filesystem::create_directory(folder);
        writeExifJpeg(folder / "a_full.jpg", [](pelmora::TIOParamsVals& p) {
            p.EXIF_MAKE = "Pelmora Camera Co.";
            p.EXIF_MODEL = "PX-1";
            p.EXIF_SOFTWARE = "firmware 1.0";
            p.EXIF_DATETIME = "2024:05:06 07:08:09";
            p.EXIF_DATETIMEORIGINAL = "2024:05:06 07:08:00";
            p.EXIF_EXPOSURETIME = 0.004;
            p.EXIF_FNUMBER = 5.6;
            p.EXIF_WHITEBALANCE = 0;
            p.EXIF_FOCALLENGTH = 50;
            p.EXIF_EXPOSUREBIASVALUE = -0.7;
            p.EXIF_METERINGMODE = 5;
            p.SetEXIF_ISOSpeedRatings(0, 100);
            p.SetEXIF_ISOSpeedRatings(1, 400);
            p.EXIF_EXPOSUREMODE = 1;
            p.EXIF_COPYRIGHT = "(c) Kim";
            p.EXIF_ARTIST = "Kim Sajin";
            p.EXIF_IMAGEDESCRIPTION = "Boats at dawn";
            p.EXIF_XPAUTHOR = u"김사진";
            p.EXIF_XPTITLE = u"Harbour";
            p.EXIF_XPSUBJECT = u"Boats";
            p.EXIF_XPKEYWORDS = u"sea;boat";
            p.EXIF_XPCOMMENT = u"Morning light";
            p.EXIF_EXIFVERSION = "0220";
        });
        writeExifJpeg(folder / "b_odd.jpg", [](pelmora::TIOParamsVals& p) {
            p.EXIF_MAKE = "Odd";
            p.EXIF_EXPOSURETIME = 2;
            p.EXIF_WHITEBALANCE = 1;
            p.EXIF_METERINGMODE = 7;
            p.EXIF_EXPOSUREMODE = 3;
        });
        writeJpeg(folder / "c_plain.jpg", 80, 30, Qt::red); // Qt's writer: no EXIF at all
        f.open();
        f.refreshFrom(folder);
        f.showAndLoad();
    }

    MainWindowFixture f;
    std::filesystem::path folder;
};

TEST_F(ExifPanel, RowsLabelsAndPreviewFollowTheClickedImage)
{
    TFmain& w = f.window();
    ASSERT_EQ(w.ImageMView1->ImageCount(), 3);

    clickAndWait(w, 0, QStringLiteral("Pelmora Camera Co."));
    EXPECT_EQ(panelRows(*w.ListView1),
        expectedRows({"Pelmora Camera Co.", "PX-1", "", "firmware 1.0", "2024:05:06 07:08:09",
            "2024:05:06 07:08:00", "1/250 s", "F5.6", "Auto white balance", "50.0 mm", "-0.7 eV",
            "multi-segment", "400", "Manual exposure", "(c) Kim", "Kim Sajin", "Boats at dawn",
            ".....................", "김사진", "Harbour", "Boats", "sea;boat", "Morning light",
            "0220"}));
    EXPECT_EQ(w.Label_Pixel->text(), QStringLiteral("Pixel : 64 x 48"));
    EXPECT_EQ(w.Label_Bit->text(), QStringLiteral("Bit-Depht : 24-Bit color"));
    EXPECT_EQ(w.Label_File->text(), QStringLiteral("File : a_full.jpg"));
    ASSERT_FALSE(w.ImageView1->pixmap().isNull());
    EXPECT_LE(w.ImageView1->pixmap().width(), 65);
    EXPECT_LE(w.ImageView1->pixmap().height(), 44);
    // The histogram of the preview under it.
    EXPECT_FALSE(child<QLabel>(w, "ExifHistogram")->pixmap().isNull());

    // Unknown exposure mode shows its number, unknown metering mode nothing, tags the file does
    // not hold nothing; the written EXIF directory names the version it follows even when the
    // record gave none.
    clickAndWait(w, 1, QStringLiteral("Odd"));
    EXPECT_EQ(panelRows(*w.ListView1),
        expectedRows({"Odd", "", "", "", "", "", "2 s", "", "Manual white balan", "", "", "", "",
            "3", "", "", "", ".....................", "", "", "", "", "", "0232"}));

    // No EXIF: nothing but the separator, and every earlier row is gone.
    clickAndWait(w, 2, QString());
    EXPECT_EQ(panelRows(*w.ListView1),
        expectedRows({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
            ".....................", "", "", "", "", "", ""}));
    EXPECT_EQ(w.Label_Pixel->text(), QStringLiteral("Pixel : 80 x 30"));
    EXPECT_EQ(w.Label_File->text(), QStringLiteral("File : c_plain.jpg"));
}

TEST_F(ExifPanel, OnlyTheLastOfQuickClicksFillsThePanel)
{
    TFmain& w = f.window();
    for (int row : {0, 1, 0, 2, 1})
        QTest::mouseClick(
            w.ImageMView1->viewport(), Qt::LeftButton, {}, centreOf(*w.ImageMView1, row));
    ASSERT_TRUE(waitFor([&] { return w.ListView1->topLevelItemCount() == 24; }));
    QTest::qWait(200); // time for any stale load to land, were it not dropped
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 24);
    EXPECT_EQ(w.ListView1->topLevelItem(0)->text(1), QStringLiteral("Odd"));
    EXPECT_EQ(w.Label_File->text(), QStringLiteral("File : b_odd.jpg"));
}

TEST_F(ExifPanel, ClickWithoutCurrentImageShowsZerosAndNoRows)
{
    TFmain& w = f.window();
    clickAndWait(w, 0, QStringLiteral("Pelmora Camera Co."));
    w.N1Click(); // clears the selection and the current image
    const QPoint empty(
        w.ImageMView1->viewport()->width() - 5, w.ImageMView1->viewport()->height() - 5);
    ASSERT_EQ(w.ImageMView1->ImageAtPos(empty), -1);
    QTest::mouseClick(w.ImageMView1->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(w.Label_Pixel->text(), QStringLiteral("Pixel : 0 x 0"));
    EXPECT_EQ(w.Label_Bit->text(), QStringLiteral("Bit-Depht : 0-Bit color"));
    EXPECT_EQ(w.Label_File->text(), QStringLiteral("File : "));
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
    EXPECT_TRUE(w.ImageView1->pixmap().isNull());
    EXPECT_TRUE(child<QLabel>(w, "ExifHistogram")->pixmap().isNull());
}

// The keyboard moves the current image as a click does, and the panel follows once the keys
// rest.
TEST_F(ExifPanel, ArrowKeysMoveThePanelToThePictureReached)
{
    TFmain& w = f.window();
    clickAndWait(w, 0, QStringLiteral("Pelmora Camera Co."));
    QTest::keyClick(w.ImageMView1, Qt::Key_Right);
    EXPECT_EQ(w.ImageMView1->CurrentImage(), 1);
    ASSERT_TRUE(waitFor([&] { return w.ListView1->topLevelItem(0)->text(1) == "Odd"; }));
    EXPECT_EQ(w.Label_File->text(), QStringLiteral("File : b_odd.jpg"));

    QTest::keyClick(w.ImageMView1, Qt::Key_Right);
    QTest::keyClick(w.ImageMView1, Qt::Key_Left);
    QTest::keyClick(w.ImageMView1, Qt::Key_End);
    EXPECT_EQ(w.ImageMView1->CurrentImage(), 2);
    // The plain JPEG has no Make: its rows replace those of the EXIF picture.
    EXPECT_TRUE(waitFor([&] {
        return w.Label_File->text() == "File : c_plain.jpg"
            && w.ListView1->topLevelItem(0)->text(1).isEmpty();
    }));
    EXPECT_EQ(w.ImageMView1->GetMultiSelectedImagesCount(), 1);
}

// A long file name or EXIF value is shortened where it is shown, with the whole text as its
// hint; the right-hand column keeps its width and the window its size.
TEST(ExifPanelWidth, LongTextsElideAndTheColumnKeepsItsWidth)
{
    MainWindowFixture f;
    const std::filesystem::path folder = f.dir / "pics";
    std::filesystem::create_directory(folder);
    const std::string longName = "IMG_1002_제주도_여행_2024년_5월_6일_성산일출봉_일출_그리고_"
                                 "우도_일몰까지_하루_종일_찍은_사진.jpg";
    const std::string longCopyright = "(c) 2024 " + std::string(40, 'x') + " 모든 권리 보유";
    writeExifJpeg(
        folder / longName, [&](pelmora::TIOParamsVals& p) { p.EXIF_COPYRIGHT = longCopyright; });
    TFmain& w = f.open();
    f.refreshFrom(folder);
    f.showAndLoad();
    auto* column = child<QWidget>(w, "OptionScroll");
    const int columnWidth = column->width();
    const int listWidth = w.ListView1->width();
    const QSize windowSize = w.size();

    QTest::mouseClick(w.ImageMView1->viewport(), Qt::LeftButton, {}, centreOf(*w.ImageMView1, 0));
    ASSERT_TRUE(waitFor([&] { return w.ListView1->topLevelItemCount() == 24; }));
    QTest::qWait(50); // a layout pass, were anything to widen
    EXPECT_EQ(column->width(), columnWidth);
    EXPECT_EQ(w.ListView1->width(), listWidth);
    EXPECT_EQ(w.size(), windowSize);

    auto* file = static_cast<ElidedLabel*>(w.Label_File);
    const QString whole = QStringLiteral("File : ") + QString::fromStdString(longName);
    EXPECT_EQ(file->text(), whole);
    EXPECT_NE(file->shownText(), whole);
    EXPECT_TRUE(file->shownText().endsWith(QStringLiteral(".jpg")))
        << file->shownText().toStdString();
    file->repaint();
    EXPECT_EQ(file->toolTip(), whole);
    QTreeWidgetItem* copyright = w.ListView1->topLevelItem(14);
    ASSERT_EQ(copyright->text(0), QStringLiteral("Copyright"));
    EXPECT_EQ(copyright->toolTip(1), QString::fromStdString(longCopyright));
}

// At the window's designed size the EXIF list keeps about eight rows in view, whichever option
// sections are open: the sections scroll in what is left. Every section open, or all rolled up.
TEST(ExifPanelHeight, KeepsEightRowsWhileTheOptionSectionsScroll)
{
    MainWindowFixture f;
    const std::filesystem::path folder = f.dir / "pics";
    std::filesystem::create_directory(folder);
    writeExifJpeg(folder / "a.jpg", [](pelmora::TIOParamsVals& p) { p.EXIF_MAKE = "Pelmora"; });
    TFmain& w = f.open();
    w.resize(894, 647);
    f.refreshFrom(folder);
    f.showAndLoad();
    QTest::mouseClick(w.ImageMView1->viewport(), Qt::LeftButton, {},
        w.ImageMView1->visualRect(w.ImageMView1->model()->index(0, 0)).center());
    ASSERT_TRUE(waitFor([&] { return w.ListView1->topLevelItemCount() > 8; }));
    auto* sections = child<QScrollArea>(w, "OptionScroll");
    ASSERT_NE(sections, nullptr);
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "sections open" : "sections rolled up");
        for (auto* section : sections->findChildren<RollUpSection*>())
            section->setRolled(!open);
        QTest::qWait(50);
        const int rowHeight = w.ListView1->visualItemRect(w.ListView1->topLevelItem(0)).height();
        ASSERT_GT(rowHeight, 0);
        EXPECT_GE(w.ListView1->viewport()->height(), 8 * rowHeight);
        // The list lies wholly in the window, above the status bar.
        const QRect list(w.ListView1->mapTo(&w, QPoint(0, 0)), w.ListView1->size());
        EXPECT_LE(list.bottom(), w.statusBar()->geometry().top());
        if (open) {
            EXPECT_GT(sections->verticalScrollBar()->maximum(), 0) << "the sections scroll";
        } else {
            EXPECT_EQ(sections->verticalScrollBar()->maximum(), 0) << "rolled up, they fit";
        }
    }
    saveScreenshotIfAsked(w, "PELMORA_EXIF_PANEL_SCREENSHOT");
}

// On a screen smaller than the designed 894 x 647 (the test platform's is 800 x 600) the
// window opens within it.
TEST(ExifPanelHeight, TheWindowOpensWithinASmallScreen)
{
    MainWindowFixture f;
    TFmain& w = f.open();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available.width() >= 894 + 16 && available.height() >= 647 + 40)
        GTEST_SKIP() << "the screen holds the designed size";
    EXPECT_TRUE(available.contains(w.geometry()));
    EXPECT_LE(w.height(), available.height() - 40) << "room for the title bar";
    EXPECT_GE(w.width(), w.minimumWidth());
    EXPECT_GE(w.height(), w.minimumHeight());
}

} // namespace
