#include "tests/app/gui_test_support.h"

#include "app/thumbnail_grid.h"
#include "imaging/image_io.h"
#include "metadata/io_params_keys.h"

#include <QLabel>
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
        = {"Make", "Model", "Software", "Date/Time", "Date/Time Original", "Shutter Speed",
            "F-Number", "White Balance", "Focal Length", "Exposure Bias Value", "Metering Mode",
            "ISO", "Exposure Mode", "Copyright", "Windows XP..........", "Author", "Title",
            "Subject", "Keywords", "Comment", "EXIF Version"};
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
        expectedRows({"Pelmora Camera Co.", "PX-1", "firmware 1.0", "2024:05:06 07:08:09",
            "2024:05:06 07:08:00", "1/250 s", "F5.6", "Auto white balance", "50 mm", "-0.7 eV",
            "multi-segment", "400", "Manual exposure", "(c) Kim", ".....................", "김사진",
            "Harbour", "Boats", "sea;boat", "Morning light", "0220"}));
    EXPECT_EQ(w.Label_Pixel->text(), QStringLiteral("Pixel : 64 x 48"));
    EXPECT_EQ(w.Label_Bit->text(), QStringLiteral("Bit-Depht : 24-Bit color"));
    EXPECT_EQ(w.Label_File->text(), QStringLiteral("File : a_full.jpg"));
    ASSERT_FALSE(w.ImageView1->pixmap().isNull());
    EXPECT_LE(w.ImageView1->pixmap().width(), 65);
    EXPECT_LE(w.ImageView1->pixmap().height(), 44);

    // Unknown exposure mode shows its number, unknown metering mode nothing.
    clickAndWait(w, 1, QStringLiteral("Odd"));
    EXPECT_EQ(panelRows(*w.ListView1),
        expectedRows({"Odd", "", "", "", "", "1/0.5 s", "F0", "Manual white balan", "0 mm", "0 eV",
            "", "0", "3", "", ".....................", "", "", "", "", "", ""}));

    // No EXIF: the reset record's values, and every earlier row is gone.
    clickAndWait(w, 2, QString());
    EXPECT_EQ(panelRows(*w.ListView1),
        expectedRows({"", "", "", "", "", " ", "F0", "Manual white balan", "0 mm", "0 eV",
            "means unknown", "0", "-1", "", ".....................", "", "", "", "", "", ""}));
    EXPECT_EQ(w.Label_Pixel->text(), QStringLiteral("Pixel : 80 x 30"));
    EXPECT_EQ(w.Label_File->text(), QStringLiteral("File : c_plain.jpg"));
}

TEST_F(ExifPanel, OnlyTheLastOfQuickClicksFillsThePanel)
{
    TFmain& w = f.window();
    for (int row : {0, 1, 0, 2, 1})
        QTest::mouseClick(
            w.ImageMView1->viewport(), Qt::LeftButton, {}, centreOf(*w.ImageMView1, row));
    ASSERT_TRUE(waitFor([&] { return w.ListView1->topLevelItemCount() == 21; }));
    QTest::qWait(200); // time for any stale load to land, were it not dropped
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 21);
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
}

} // namespace
