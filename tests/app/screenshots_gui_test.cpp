// The three windows a photographer spends the day in, in both languages, at a laptop's screen
// size. With PELMORA_SCREENSHOT_DIR set to a folder, each is also saved there as
// main_window_LANG.png, batch_dialog_LANG.png and viewer_100_LANG.png (run under a real X
// server for a faithful picture).
#include "tests/app/gui_test_support.h"

#include "app/batch_dialog.h"
#include "app/thumbnail_grid.h"
#include "app/ui_language.h"
#include "app/viewer_image_view.h"
#include "app/viewer_window.h"
#include "convert/batch_job.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/dng_builder.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

// The interface language belongs to the whole application, so it is put back to Korean even when
// an ASSERT ends the test early. Declared first in the test, the guard acts last, after the
// windows are gone.
struct LanguageGuard {
    ~LanguageGuard() { applyUiLanguage(*QCoreApplication::instance(), UiLanguage::Korean); }
};

void saveIfAsked(QWidget& widget, const QString& name)
{
    // An unset variable and an empty one both give an empty array, and nothing is saved.
    const QByteArray folder = qgetenv("PELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // Lets layouts, queued repaints and decoded pictures settle before the grab.
    QTest::qWait(300);
    // Once a folder is named, a picture that cannot be written there fails the test, though the
    // run continues.
    EXPECT_TRUE(widget.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name));
}

// A folder of mixed pictures: photographs, a RAW, a logo with transparency.
std::filesystem::path makePictures(const TempDir& dir)
{
    const std::filesystem::path folder = dir / "Photos 2024-05";
    std::filesystem::create_directory(folder);
    writeDng(folder / "IMG_0001.dng", standardScene(720, 480));
    // Ten JPEGs, IMG_0002 to IMG_0011, with hues from 62 to 341 so they can be told apart; with
    // the RAW and the logo the folder holds twelve pictures.
    for (int i = 2; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        writeJpeg(folder / name, 300, 200, QColor::fromHsv(i * 31 % 360, 150, 210));
    }
    writePng(folder / "logo.png", 200, 150, 4, blueLogoOverHiddenRed(200, 150, 100), {});
    return folder;
}

TEST(Screenshots, TheMainWindowTheBatchDialogAfterARunAndTheViewerAtFullSize)
{
    LanguageGuard guard;
    struct Case {
        UiLanguage language;
        const char* tag;
        const char* selectAll;
        const char* completed;
    };
    // The Korean completion line is taken from BatchJob's own constant, while the English one is
    // spelled out and must follow any change of the translation.
    const Case cases[] = {
        {UiLanguage::English, "en", "Select All", "All files have been converted."},
        {UiLanguage::Korean, "ko", "모두 선택", pelmora::BatchJob::kCompletedLine},
    };
    for (const Case& c : cases) {
        // Applied before the window is built, so each pass starts with a new window in its
        // language and a new folder.
        applyUiLanguage(*QCoreApplication::instance(), c.language);
        MainWindowFixture f;
        const std::filesystem::path folder = makePictures(f.dir);
        TFmain& w = f.open();
        w.resize(1366, 768);
        f.refreshFrom(folder);
        f.showAndLoad();
        ThumbnailGrid& grid = *w.ImageMView1;
        grid.setFocus();
        grid.SetCurrentImage(2);
        // Setting the current picture from code is followed by the click handler itself, as no
        // mouse event is sent.
        w.ImageMView1Click();
        EXPECT_EQ(w.findChild<QToolButton*>(QStringLiteral("SBT_SelectAll"))->text(),
            QString::fromUtf8(c.selectAll));
        saveIfAsked(w, QStringLiteral("main_window_%1.png").arg(c.tag));

        // The batch dialog after a run over three pictures.
        grid.SetCurrentImage(3);
        // Select adds rows 4 and 5 to row 3 without clearing it, which makes the three pictures of
        // the run.
        grid.selectionModel()->select(grid.model()->index(4, 0), QItemSelectionModel::Select);
        grid.selectionModel()->select(grid.model()->index(5, 0), QItemSelectionModel::Select);
        bool ran = false;
        // Queued before JPG1Click() because that call blocks in the dialog's own event loop; the
        // timer fires inside it and drives the dialog from there. If no dialog is up, ran stays
        // false and the check below fails.
        QTimer::singleShot(0, [&] {
            auto* pros = qobject_cast<Tpros*>(QApplication::activeModalWidget());
            if (!pros)
                return;
            pros->jobs = 1;
            bool finished = false;
            // Connected before the start click, so even a very quick run cannot finish unheard.
            QObject::connect(pros, &Tpros::runFinished, [&] { finished = true; });
            pros->spSkinButton1->click();
            // Waits up to a minute. On a timeout the code still goes on to close the dialog.
            ran = waitFor([&] { return finished; }, 60000);
            const QStringList lines = pros->Memo1->toPlainText().split(QLatin1Char('\n'));
            // The list is searched for a whole line, so the message must stand alone in the log.
            EXPECT_TRUE(lines.contains(QString::fromUtf8(c.completed)));
            saveIfAsked(*pros, QStringLiteral("batch_dialog_%1.png").arg(c.tag));
            // Closes the dialog; until then JPG1Click() does not return and the test would hang.
            pros->spSkinButton2->click();
        });
        w.JPG1Click();
        EXPECT_TRUE(ran);

        // The viewer on the RAW at 100 %.
        TFView view(&w);
        view.setHost(w.viewerHost());
        view.setFile(QString::fromStdString((folder / "IMG_0001.dng").string()));
        view.resize(1366, 768);
        // Shown without a modal loop, unlike the batch dialog, so the steps below run in plain
        // order.
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Returns once loading is over; the EXIF list, the zoom and the picture saved below all
        // need the loaded file.
        ASSERT_TRUE(view.loadBlocking());
        view.fillExifList();
        view.bt_Size->click();
        EXPECT_EQ(view.ImageView1->zoom(), 100);
        saveIfAsked(view, QStringLiteral("viewer_100_%1.png").arg(c.tag));
    }
}

} // namespace
