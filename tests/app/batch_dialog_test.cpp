/*
 * Drives the batch conversion dialog through its own buttons, sliders and text fields, on small
 * JPEGs written to a folder, and reads the outcome from its log, gauges, status line and the files
 * on disk. The fixture fills the folder, opens a main window on it and selects grid entries; a
 * dialog is then either built directly on that grid or opened modally by the window's batch
 * command. Folder, window, selection and dialog must come in that order, since each builds on the
 * one before. A run goes on while the event loop turns, so the tests wait for its finish signal
 * before they read results. Modal openings are steered by a zero timer set beforehand, because the
 * command returns only once the dialog is closed.
 */
#include "tests/app/gui_test_support.h"
#include "tests/app/notice_asker.h"

#include "app/batch_dialog.h"
#include "app/batch_run_bridge.h"
#include "app/folder_field.h"
#include "app/folder_tree.h"
#include "app/output_file_choices.h"
#include "app/resize_choice.h"
#include "app/thumbnail_grid.h"
#include "convert/batch_job.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace pelmora::test;

namespace {

// Gives one entry per log line, blank ones included. The line counts in the tests rest on this: a
// run of n files that reaches its end logs two lines per file, then a blank, the closing line and
// another blank, so 3 files give 3 * 2 + 3 = 9. An empty log still gives one empty entry, not an
// empty list.
QStringList logLines(const Tpros& pros)
{
    return pros.Memo1->toPlainText().split(QLatin1Char('\n'));
}

// A main window on a folder of `count` small JPEGs named p00.jpg, p01.jpg ...
class BatchDialog : public ::testing::Test {
protected:
    // May be called again on the same folder: existing directories are accepted and files of the
    // same name are written anew, but other files stay. The two-digit number keeps name order
    // equal to number order for up to 100 files.
    void fillFolder(int count)
    {
        folder = f.dir / "pics";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            // Sixteen bytes hold the longest name used here, such as "p39.jpg", with room to
            // spare; snprintf cuts a longer one short instead of overrunning.
            char name[16];
            std::snprintf(name, sizeof name, "p%02d.jpg", i);
            // The hue steps by 37 degrees and wraps at 360, so neighbouring pictures differ in
            // colour: file 9 gets 333, file 10 gets 370 - 360 = 10.
            writeJpeg(folder / name, 48, 32, QColor::fromHsv(i * 37 % 360, 180, 220));
        }
    }
    // Needs fillFolder first, because that is what sets `folder`.
    TFmain& openOn()
    {
        TFmain& w = f.open();
        f.refreshFrom(folder);
        return w;
    }
    // Selects grid entries in the given order (the selection model keeps that order).
    void select(TFmain& w, const std::vector<int>& rows)
    {
        // The Select flag adds to what is already selected and clears nothing, so a call after
        // another selection extends it. Rows {2, 3, 0} later convert as p02, p03, p00.
        auto* model = w.ImageMView1->model();
        for (int row : rows)
            w.ImageMView1->selectionModel()->select(
                model->index(row, 0), QItemSelectionModel::Select);
    }
    // A dialog on a folder of `files` JPEGs, all selected, converting one file at a time.
    std::unique_ptr<Tpros> dialogOnAll(int files)
    {
        fillFolder(files);
        TFmain& w = openOn();
        w.ImageMView1->SelectAll();
        // The dialog works on the window's grid, so it has to be destroyed before the window. The
        // tests hold it in a local variable, which goes before the fixture's members do.
        auto pros = std::make_unique<Tpros>(w.ImageMView1, &w);
        // With one worker the log lines of different files cannot interleave, so tests can compare
        // them by position. A test that wants more workers has to set `jobs` after this call.
        pros->jobs = 1;
        return pros;
    }
    // Runs the dialog's start button and waits for the run to end.
    static void runToEnd(Tpros& pros)
    {
        // The spy is attached before the click so that the finish signal cannot be missed, however
        // short the run.
        QSignalSpy finished(&pros, &Tpros::runFinished);
        pros.spSkinButton1->click();
        // The click only starts the work. These two checks run before the event loop turns again,
        // so they see the dialog in its running state, with a second start blocked.
        EXPECT_TRUE(pros.isRunning());
        EXPECT_FALSE(pros.spSkinButton1->isEnabled());
        // A failed assertion here leaves only this helper; the calling test carries on and may
        // report further failures that follow from the first.
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
        EXPECT_FALSE(pros.isRunning());
        EXPECT_TRUE(pros.spSkinButton1->isEnabled());
    }

    MainWindowFixture f;
    std::filesystem::path folder;
};

TEST_F(BatchDialog, ControlsCarryTheirNamesTextsDefaultsAndHints)
{
    // Built with no grid: the controls, their defaults and their handlers have to work without any
    // selection behind them.
    Tpros pros(nullptr);
    EXPECT_EQ(pros.size(), QSize(753, 520));
    const std::pair<const char*, const char*> captions[] = {{"OHCodes", "Optimize Huffman Codes"},
        {"ck_Default", "Default"}, {"ck_RotateLeft", "Left"}, {"ck_RotateRight", "Right"},
        {"ck_Autowhite", "Auto White Balance"}, {"ck_Grayscale", "Gray scale"},
        {"ckRadioBox", "JPG Save"}, {"spSkinCheckRadioBox2", "TIFF Save"},
        {"WebpRadioBox", "WebP Save"}, {"AvifRadioBox", "AVIF Save"}, {"RbExif", "EXIF 삭제"},
        {"ck_Enlarge", "Enlarge"}, {"ck_KeepDates", "원본 파일의 날짜 유지"},
        {"SaveLog", "로그 저장"}, {"Folder01", "원본 파일과 동일한 폴더에 저장 (*_PM.*)"},
        {"Folder02", "원본 파일의 하위 폴더에 저장 (..\\Output)"},
        {"Folder03", "지정한 폴더에 저장"}, {"spSkinButton1", "변환 시작"},
        {"spSkinButton2", "창 닫기"}, {"spSkinButton3", "변환 중지"}};
    // Controls are looked up by object name, so renaming one in the dialog fails here even when
    // its caption is unchanged.
    for (const auto& [name, caption] : captions) {
        auto* button = child<QAbstractButton>(pros, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(caption)) << name;
    }
    const std::pair<QWidget*, const char*> hints[]
        = {{pros.Folder01, "변환된 파일은 파일명 뒤에 '_Pm' 가 추가됩니다."},
            {pros.Folder02,
                "원본 파일이 있는 폴더 하위에 OutPut 폴더를 생성하여 변환된 파일을 저장합니다."},
            {pros.UserFolderDir, "변환된 파일을 저장 할 폴더를 선택하여 주세요!"},
            {pros.ckRadioBox, "Jpg 상세 옵션은 메인 화면 오른쪽의 'JPG Option' 에서 설정 하세요"},
            {pros.spSkinCheckRadioBox2,
                "TIFF 상세 옵션은 메인 화면 오른쪽의 'JPG Option' 에서 설정 하세요"},
            {pros.TIFF_UNCOMPRESSED,
                "TIFF 파일 저장시 TIFF 압축 형식을 선택합니다.\r\n일반적으로 무압축을 사용하며 "
                "'UNCOMPRESSED'로 선택하여 사용하시면  됩니다."},
            {pros.EXIF_[0], ""}};
    for (const auto& [widget, hint] : hints)
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(hint)) << widget->objectName().toStdString();
    // Starts at 1 because the first field has no hint, which the table above checks. Array index
    // and object name are one apart: EXIF_[5] is named EXIF_06.
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(pros.EXIF_[i]->toolTip(),
            QStringLiteral("Windows 파일 등록정보에서 확인이 가능합니다."));
    EXPECT_EQ(pros.EXIF_[5]->objectName(), QStringLiteral("EXIF_06"));
    EXPECT_EQ(pros.TIFF_UNCOMPRESSED->count(), 11);
    // The trailing blank is part of the item text; trimming it in the dialog would fail this
    // comparison.
    EXPECT_EQ(pros.TIFF_UNCOMPRESSED->itemText(10), QStringLiteral("DEFLATE "));
    EXPECT_TRUE(pros.spSkinButton1->isDefault());
    EXPECT_FALSE(pros.spSkinButton3->isEnabled());
    EXPECT_TRUE(pros.ImageView1->isHidden());
    for (const char* panel : {"LogInfo", "JpgTiffOption", "SaveAsOption", "ExifGroup"})
        EXPECT_NE(child<QWidget>(pros, panel), nullptr) << panel;

    // Defaults, then the label handlers.
    const pelmora::BatchOptions defaults = pros.batchOptions();
    // Read before any control is touched. The steps further down change the same dialog, so this
    // block has to stay ahead of them.
    EXPECT_EQ(defaults.quality, 100);
    EXPECT_TRUE(defaults.optimizeHuffman);
    EXPECT_EQ(defaults.rotation, pelmora::BatchRotation::Default);
    EXPECT_EQ(defaults.sharpen, 1);
    EXPECT_EQ(defaults.contrast, 0);
    EXPECT_EQ(defaults.format, pelmora::BatchFormat::Jpeg);
    EXPECT_EQ(defaults.folder, pelmora::BatchFolder::Source);
    // The order matters for quality. The slider starts at 100, and setting a slider to the value
    // it already has signals no change, so moving to 55 first makes the later 100 a real change
    // that runs the label handler. The top value reads "Best" instead of a number. The last
    // positions stay set and are expected again in the options below.
    const std::tuple<QSlider*, int, QLabel*, const char*> moves[]
        = {{pros.JpgQuality, 55, pros.Label4, "Quality ( 55 )"},
            {pros.JpgQuality, 100, pros.Label4, "Quality ( Best )"},
            {pros.bar_sharpen, 7, pros.Label12, "Sharpen ( 7 )"},
            {pros.bar_Contrast, -40, pros.Label13, "Contrast ( -40 )"}};
    for (const auto& [bar, value, label, text] : moves) {
        bar->setValue(value);
        EXPECT_EQ(label->text(), QString::fromUtf8(text));
    }

    // Every control reaches the job's options.
    pros.ck_RotateRight->setChecked(true);
    pros.ck_Grayscale->setChecked(true);
    pros.ck_Autowhite->setChecked(true);
    pros.spSkinCheckRadioBox2->setChecked(true);
    pros.RbExif->setChecked(true);
    pros.Folder03->setChecked(true);
    pros.TIFF_UNCOMPRESSED->setCurrentIndex(5);
    pros.UserFolderDir->setText(QStringLiteral("/tmp/out"));
    for (size_t i = 0; i < 6; ++i)
        pros.EXIF_[i]->setText(QStringLiteral("f%1 한글").arg(i));
    const pelmora::BatchOptions o = pros.batchOptions();
    EXPECT_EQ(o.rotation, pelmora::BatchRotation::Right);
    EXPECT_TRUE(o.grayScale && o.autoWhiteBalance && o.stripExif);
    EXPECT_EQ(o.format, pelmora::BatchFormat::Tiff);
    EXPECT_EQ(o.folder, pelmora::BatchFolder::UserFolder);
    EXPECT_EQ(o.tiffCompressionIndex, 5);
    EXPECT_EQ(o.sharpen, 7);
    EXPECT_EQ(o.contrast, -40);
    EXPECT_EQ(o.userFolder, "/tmp/out");
    EXPECT_EQ(o.copyright, "f0 한글");
    EXPECT_EQ(o.comment, "f5 한글");
}

TEST_F(BatchDialog, EmptySelectionOnlyShowsTheMessage)
{
    fillFolder(2);
    TFmain& w = openOn();
    // No timer is set to close a dialog here, since none may open: the command has to return by
    // itself after the message.
    w.JPG1Click();
    EXPECT_EQ(f.asker.messages, QStringList {QStringLiteral("작업하실 이미지를 먼저 선택하세요!")});
    EXPECT_EQ(w.findChild<Tpros*>(), nullptr);
}

TEST_F(BatchDialog, OpensWithTheMainWindowsUnsavedOptionsAndRefreshesAfterwards)
{
    fillFolder(3);
    TFmain& w = openOn();
    // The values set here differ from what the dialog would show by itself, such as quality 80
    // against its default of 100, so a match proves they were handed over from the window.
    w.JpgQuality->setValue(80);
    w.OHCodes->setChecked(false);
    w.JpegColour->setCurrentIndex(w.JpegColour->findText(QStringLiteral("YCbCr 4:4:4")));
    w.TIFF_UNCOMPRESSED->setCurrentIndex(9);
    w.Folder02->setChecked(true);
    w.UserFolderDir->setText(QStringLiteral("/somewhere/else"));
    for (size_t i = 0; i < 6; ++i)
        w.EXIF_[i]->setText(QStringLiteral("field %1").arg(i + 1));
    const QString mainLabel = w.Label4->text();
    select(w, {2, 0});

    // What the dialog showed, copied out because the dialog is gone once the command returns. The
    // starting values are the opposite of what is expected, for instance huffman true and folder02
    // false, so a member that was not filled in fails its check.
    struct Seen {
        bool opened = false;
        QString title, label4, status1, status2, userFolder;
        int quality = 0, compression = 0, gaugeMax = 0;
        bool huffman = true, folder02 = false, progressive = false;
        QStringList fields;
        pelmora::BatchJpegColour colour = pelmora::BatchJpegColour::Rgb;
    } seen;
    // Set before the command because that blocks in the dialog's own event loop. The zero timer
    // fires inside that loop, when the dialog is already the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* pros = qobject_cast<Tpros*>(QApplication::activeModalWidget());
        if (!pros)
            return;
        // Filled by position, so the order must match the declaration in Seen; swapping two
        // members of the same type would compile and mix up the results. The colour is left out of
        // this list and follows below.
        seen = {true, pros->windowTitle(), pros->Label4->text(), pros->StatusPanel1->text(),
            pros->StatusPanel2->text(), pros->UserFolderDir->text(), pros->JpgQuality->value(),
            pros->TIFF_UNCOMPRESSED->currentIndex(), pros->spSkinGauge2->maximum(),
            pros->OHCodes->isChecked(), pros->Folder02->isChecked(), pros->jpegProgressive, {}};
        for (QLineEdit* edit : pros->EXIF_)
            seen.fields.append(edit->text());
        seen.colour = pros->batchOptions().jpegColour;
        // Ends the modal loop. Without this click the command would not return and the test would
        // hang.
        pros->spSkinButton2->click();
    });
    w.JPG1Click();

    // Asserted first: if the timer found no dialog, every check below would only report starting
    // values.
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.title, QStringLiteral("모든 선택 파일을 JPG 또는 TIFF 파일로 변환"));
    EXPECT_EQ(seen.label4, mainLabel); // the main window's wording, as shown
    EXPECT_EQ(seen.quality, 80);
    EXPECT_FALSE(seen.huffman);
    EXPECT_EQ(seen.colour, pelmora::BatchJpegColour::YCbCr444);
    EXPECT_EQ(seen.compression, 9);
    EXPECT_TRUE(seen.folder02);
    EXPECT_EQ(seen.userFolder, QStringLiteral("/somewhere/else"));
    // The total gauge runs to the number of selected files, here rows 2 and 0, and not to the
    // three in the folder.
    EXPECT_EQ(seen.gaugeMax, 2);
    EXPECT_TRUE(seen.progressive);
    EXPECT_EQ(seen.status1, QStringLiteral(" 총 2개의 이미지 선택."));
    EXPECT_EQ(seen.status2,
        QStringLiteral(" RAW 설정 파일이 있는 경우 설정하신 값으로 이미지를 변환합니다."));
    EXPECT_EQ(seen.fields,
        (QStringList {"field 1", "field 2", "field 3", "field 4", "field 5", "field 6"}));
    EXPECT_FALSE(std::filesystem::exists(f.settings));          // nothing saved on the way
    EXPECT_EQ(w.ImageMView1->GetMultiSelectedImagesCount(), 2); // the grid keeps its selection
    // The command has to destroy the dialog after closing it; otherwise each opening would leave
    // another child on the window.
    EXPECT_EQ(w.findChild<Tpros*>(), nullptr);
}

TEST_F(BatchDialog, RunConvertsTheSelectionInOrderAndLogsLikeTheJob)
{
    fillFolder(3);
    // Has the right extension but is no picture, so the grid lists it, making four entries, and it
    // fails only when the run tries to read it.
    writeText(folder / "p03.jpg", "not a picture at all");
    TFmain& w = openOn();
    ASSERT_EQ(w.ImageMView1->ImageCount(), 4);
    // Puts the bad file in the middle, so the lines for p00 prove that the run goes on after a
    // failure. Starting with row 2 proves that selection order, not name order, is followed.
    select(w, {2, 3, 0});
    Tpros pros(w.ImageMView1, &w);
    pros.jobs = 1;
    pros.Folder02->setChecked(true);
    pros.ck_RotateLeft->setChecked(true);
    runToEnd(pros);

    const QStringList lines = logLines(pros);
    // Three files with two lines each, plus blank, closing line and blank. Asserting the count
    // first keeps the indexing below within the list.
    ASSERT_EQ(lines.size(), 9) << pros.Memo1->toPlainText().toStdString();
    EXPECT_EQ(lines.mid(0, 3),
        (QStringList {"p02.jpg....Loading", "output/p02_Pm.jpg....Make", "p03.jpg....Loading"}));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("p03.jpg....Error: ")))
        << lines[3].toStdString();
    // Not every file converted: the last line counts them instead of saying all were.
    EXPECT_EQ(lines.mid(4),
        (QStringList {"p00.jpg....Loading", "output/p00_Pm.jpg....Make", "",
            QStringLiteral("전체 3개 중 2개 변환, 1개 실패, 0개 건너뜀"), ""}));
    for (const char* name : {"p02_Pm.jpg", "p00_Pm.jpg"}) {
        // Rotated a quarter turn: 48 x 32 becomes 32 x 48 (Qt's reader judges).
        QImage out(QString::fromStdString((folder / "output" / name).string()));
        EXPECT_EQ(out.size(), QSize(32, 48)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "output" / "p03_Pm.jpg"));
    // A failed file counts as done: the gauge reaches 3 of 3 although only two outputs were
    // written.
    EXPECT_EQ(pros.spSkinGauge2->value(), 3);
    EXPECT_EQ(pros.spSkinGauge2->maximum(), 3);
    EXPECT_EQ(pros.spSkinGauge1->value(), 100);
    EXPECT_TRUE(f.asker.errors.isEmpty());

    // A second run appends to the same log.
    runToEnd(pros);
    // Nine lines from each run. The outputs of the first already exist by now, which must not
    // change how many lines a file logs.
    EXPECT_EQ(logLines(pros).size(), 18);
}

TEST_F(BatchDialog, StopEndsTheRunAfterTheFilesInProgress)
{
    // Thirty files leave plenty still to do when the stop click follows the start at once, so the
    // run cannot have finished by itself.
    std::unique_ptr<Tpros> dialog = dialogOnAll(30);
    Tpros& pros = *dialog;
    QSignalSpy finished(&pros, &Tpros::runFinished);
    pros.spSkinButton1->click();
    ASSERT_TRUE(pros.spSkinButton3->isEnabled());
    pros.spSkinButton3->click();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
    const QStringList lines = logLines(pros);
    ASSERT_GE(lines.size(), 4);
    // Counted from the end because the number of files handled before the stop varies. The stop
    // line is fourth from last and the closing counts are second from last.
    EXPECT_EQ(lines[lines.size() - 4], QString::fromUtf8(pelmora::BatchJob::kStoppedLine));
    EXPECT_FALSE(lines.contains(QString::fromUtf8(pelmora::BatchJob::kCompletedLine)));
    int written = 0;
    // With the default folder choice the outputs land beside their sources, so the suffix tells
    // them apart: "p00_Pm.jpg" counts, "p00.jpg" does not.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        written += entry.path().filename().string().ends_with("_Pm.jpg");
    EXPECT_LT(written, 30);
    // Files not reached count as skipped, and the three numbers add up to the total: with 2
    // written it reads 2 converted, 0 failed, 28 skipped.
    EXPECT_EQ(lines[lines.size() - 2],
        QStringLiteral("전체 30개 중 %1개 변환, 0개 실패, %2개 건너뜀")
            .arg(written)
            .arg(30 - written));
    // Unlike a failed file, one that was never started does not move the gauge, so it stays at the
    // number written.
    EXPECT_EQ(pros.spSkinGauge2->value(), written);
    EXPECT_FALSE(pros.spSkinButton3->isEnabled());
    EXPECT_TRUE(pros.spSkinButton1->isEnabled());
}

TEST_F(BatchDialog, CloseDuringARunWaitsForItsEnd)
{
    std::unique_ptr<Tpros> dialog = dialogOnAll(6);
    Tpros& pros = *dialog;
    // open() shows the dialog without blocking, so the test can click on and the visibility checks
    // mean something.
    pros.open();
    QSignalSpy finished(&pros, &Tpros::runFinished);
    pros.spSkinButton1->click();
    // Closing while running is only remembered: the dialog stays up, the run handles all six files
    // and logs its normal completion line, and then the dialog closes by itself.
    pros.spSkinButton2->click();
    EXPECT_TRUE(pros.isVisible());
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
    EXPECT_FALSE(pros.isVisible());
    EXPECT_EQ(pros.result(), QDialog::Rejected);
    EXPECT_EQ(pros.spSkinGauge2->value(), 6);
    EXPECT_TRUE(logLines(pros).contains(QString::fromUtf8(pelmora::BatchJob::kCompletedLine)));
}

// An output folder that cannot be created fails the files that would go there, with the reason
// in the log; nothing stops the run or pops up.
TEST_F(BatchDialog, AnOutputFolderThatCannotBeCreatedFailsItsFilesInTheLog)
{
    std::unique_ptr<Tpros> dialog = dialogOnAll(2);
    Tpros& pros = *dialog;
    // A plain file with the folder's name makes creating the folder fail on any platform, without
    // touching permissions. It has to come after dialogOnAll, which creates the parent folder.
    writeText(folder / "output", "a file where the output folder would go");
    pros.Folder02->setChecked(true);
    runToEnd(pros);
    EXPECT_TRUE(f.asker.errors.isEmpty());
    const QStringList lines = logLines(pros);
    ASSERT_EQ(lines.size(), 7) << pros.Memo1->toPlainText().toStdString();
    // Each file logs "Loading" and then its error, so the errors of two files are at 1 and 3, the
    // closing line at 5, and the total is 2 * 2 + 3 = 7.
    for (int i : {1, 3})
        EXPECT_TRUE(lines[i].contains(QStringLiteral("....Error: "))
            && lines[i].contains(QStringLiteral("cannot create the output folder")))
            << lines[i].toStdString();
    EXPECT_EQ(lines[5], QStringLiteral("전체 2개 중 0개 변환, 2개 실패, 0개 건너뜀"));
}

// With no folder to write into, the run does not start: the user is told to choose one.
TEST_F(BatchDialog, AnEmptyOutputFolderIsAMessageAndNoRun)
{
    std::unique_ptr<Tpros> dialog = dialogOnAll(2);
    Tpros& pros = *dialog;
    pros.Folder03->setChecked(true);
    pros.UserFolderDir->setText(QString());
    QSignalSpy finished(&pros, &Tpros::runFinished);
    // Clicked directly instead of through runToEnd, which expects a run to begin and would wait
    // for a finish signal that must not come here.
    pros.spSkinButton1->click();
    EXPECT_FALSE(pros.isRunning());
    EXPECT_TRUE(pros.spSkinButton1->isEnabled());
    ASSERT_EQ(f.asker.messages.size(), 1);
    EXPECT_TRUE(f.asker.messages[0].startsWith(
        QStringLiteral("변환된 파일을 저장할 폴더를 선택하여 주세요!")))
        << f.asker.messages[0].toStdString();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(pros.Memo1->toPlainText().isEmpty());
}

// Beside the gauges, the dialog names the file the run is working on, from the moment its work
// starts, in selection order; the line clears when the run ends.
TEST_F(BatchDialog, StatusLineNamesEachFileAsItsWorkStarts)
{
    // Checked with one and with two workers, because files handled side by side could otherwise be
    // announced out of order. The dialog of one round is destroyed at the end of the loop body,
    // before the next round opens a new window.
    for (unsigned jobs : {1u, 2u}) {
        std::unique_ptr<Tpros> dialog = dialogOnAll(4);
        Tpros& pros = *dialog;
        pros.jobs = jobs;
        pros.Folder02->setChecked(true); // the next round's folder holds only the sources
        // Seen after the dialog has handled each report of the run, in the order they came.
        QStringList shown;
        auto* bridge = pros.findChild<BatchRunBridge*>();
        ASSERT_NE(bridge, nullptr);
        // Keeps only changes of the line: empty texts and repeats are dropped, so several reports
        // about one file add one entry. It is connected after the dialog's own handlers, and Qt
        // calls slots in the order they were connected.
        auto note = [&] {
            const QString text = pros.CurrentFile->text();
            if (!text.isEmpty() && (shown.isEmpty() || shown.last() != text))
                shown.append(text);
        };
        QObject::connect(bridge, &BatchRunBridge::fileBegun, &pros, note);
        QObject::connect(bridge, &BatchRunBridge::filesMoved, &pros, note);
        QObject::connect(bridge, &BatchRunBridge::lineLogged, &pros, [&](const QString& line) {
            // The log names a file only once the status line has.
            if (line.endsWith(QStringLiteral("....Loading"))) {
                // Sections 0 to 1 between dots give the file name: "p00.jpg....Loading" becomes
                // "p00.jpg".
                EXPECT_TRUE(shown.join('|').contains(line.section('.', 0, 1)))
                    << line.toStdString();
            }
        });
        runToEnd(pros);
        EXPECT_EQ(shown,
            (QStringList {"변환 중: p00.jpg (1/4)", "변환 중: p01.jpg (2/4)",
                "변환 중: p02.jpg (3/4)", "변환 중: p03.jpg (4/4)"}))
            << jobs << " workers";
        EXPECT_TRUE(pros.CurrentFile->text().isEmpty());
        EXPECT_EQ(logLines(pros).size(), 11);
    }
}

// After a run that wrote files, "출력 폴더 열기" hands their folder to the desktop's file
// manager and moves the tree there, where the grid then shows them.
TEST_F(BatchDialog, OpenOutputFolderShowsTheConvertedFiles)
{
    fillFolder(2);
    TFmain& w = openOn();
    w.ImageMView1->SelectAll();
    w.Folder02->setChecked(true);
    UrlCatcher urls;
    // The handler catches file addresses, so the click below is recorded and no file manager
    // starts on the machine running the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
    // Starts as true, the wrong answer, so the later check fails if the timer callback did not get
    // as far as reading the button.
    bool wasEnabledBefore = true;
    QTimer::singleShot(0, [&] {
        auto* pros = qobject_cast<Tpros*>(QApplication::activeModalWidget());
        ASSERT_NE(pros, nullptr);
        wasEnabledBefore = pros->OpenOutputFolder->isEnabled();
        pros->jobs = 1;
        // Waits in an event loop nested inside the modal one; the dialog stays open until the
        // close click below.
        runToEnd(*pros);
        EXPECT_EQ(pros->OpenOutputFolder->text(), QStringLiteral("출력 폴더 열기"));
        pros->OpenOutputFolder->click();
        pros->spSkinButton2->click();
    });
    w.JPG1Click();
    // The handler is set for the whole process and points at a local object, so it has to be
    // removed before `urls` goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_FALSE(wasEnabledBefore);
    const QString output = QString::fromStdString((folder / "output").string());
    EXPECT_EQ(urls.opened, QList<QUrl> {QUrl::fromLocalFile(output)});
    EXPECT_EQ(w.DirTreeView->Path(), output);
    EXPECT_EQ(w.ImageMView1->ImageCount(), 2);
    EXPECT_EQ(w.spSkinStatusPanel1->text(), QStringLiteral(" Folders : ") + output);
}

// A run that wrote nothing has no folder to show.
TEST_F(BatchDialog, NoOutputFolderAfterARunThatWroteNothing)
{
    std::unique_ptr<Tpros> dialog = dialogOnAll(1);
    // Spoilt after the dialog was built on it, so the file is selected as usual and fails only
    // when the run reads it.
    writeText(folder / "p00.jpg", "no picture any more");
    runToEnd(*dialog);
    EXPECT_FALSE(dialog->OpenOutputFolder->isEnabled());
    EXPECT_TRUE(dialog->outputFolder().isEmpty());
}

// Runs the batch command with `inside` acting on the modal dialog; answers whether it opened.
bool withDialog(TFmain& w, const std::function<void(Tpros&)>& inside)
{
    // Stays false when the command opened no dialog, as with an empty selection; callers assert
    // the result, since `inside` and its checks did not run then. An assertion that fails in
    // `inside` leaves only that function, so the close click still follows and the command
    // returns.
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* pros = qobject_cast<Tpros*>(QApplication::activeModalWidget());
        if (!pros)
            return;
        opened = true;
        pros->jobs = 1;
        inside(*pros);
        pros->spSkinButton2->click();
    });
    w.JPG1Click();
    return opened;
}

QStringList fileNames(const ThumbnailGrid& grid)
{
    QStringList names;
    for (int i = 0; i < grid.ImageCount(); ++i)
        names.append(QFileInfo(grid.GetImageFileName(i)).fileName());
    return names;
}

// Closing the dialog leaves the grid where it was, with its selection, and the new outputs
// in their places; the next opening shows the choices of the last run, not later edits that
// were never run.
TEST_F(BatchDialog, TheGridKeepsItsPlaceAndTheDialogItsLastRunsChoices)
{
    fillFolder(40);
    TFmain& w = openOn();
    f.showAndLoad();
    ThumbnailGrid& grid = *w.ImageMView1;
    QScrollBar* bar = grid.verticalScrollBar();
    // The scroll range grows as the grid is laid out. Setting 600 before the range reaches that
    // far would be cut to the smaller maximum.
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 900; }));
    bar->setValue(600);
    grid.SetCurrentImage(31);
    select(w, {33});
    // Read back after the selection instead of assuming 600, so any scrolling caused by selecting
    // is already included.
    const int scrolled = bar->value();

    ASSERT_TRUE(withDialog(w, [&](Tpros& pros) {
        pros.JpgQuality->setValue(55);
        pros.ck_RotateLeft->setChecked(true);
        pros.ck_Grayscale->setChecked(true);
        pros.bar_sharpen->setValue(7);
        pros.EXIF_[2]->setText(QStringLiteral("제목"));
        pros.OutputFiles->showIfExists(QStringLiteral("unique"));
        runToEnd(pros);
    }));
    // At once, not after a reload has laid the grid out again.
    EXPECT_EQ(bar->value(), scrolled);
    // Forty sources and the two new outputs.
    EXPECT_EQ(grid.ImageCount(), 42);
    const QStringList names = fileNames(grid);
    // Compared by name because inserting shifts the rows: with p31_Pm.jpg at row 32, p33.jpg moves
    // from row 33 to 34. A selection kept by row number would now point at the wrong files.
    EXPECT_EQ(
        names.indexOf(QStringLiteral("p31_Pm.jpg")), names.indexOf(QStringLiteral("p31.jpg")) + 1);
    EXPECT_EQ(
        names.indexOf(QStringLiteral("p33_Pm.jpg")), names.indexOf(QStringLiteral("p33.jpg")) + 1);
    ASSERT_EQ(grid.GetMultiSelectedImagesCount(), 2);
    QStringList selected;
    for (int i = 0; i < 2; ++i)
        selected.append(
            QFileInfo(grid.GetImageFileName(grid.GetMultiSelectedImages(i))).fileName());
    selected.sort();
    EXPECT_EQ(selected, (QStringList {"p31.jpg", "p33.jpg"}));
    EXPECT_EQ(QFileInfo(grid.GetImageFileName(grid.CurrentImage())).fileName(), "p31.jpg");

    // Edits without a run are not what the next opening starts from.
    ASSERT_TRUE(withDialog(w, [&](Tpros& pros) {
        // Still the value of the run. The 20 set next is closed without running, so the third
        // opening has to show 55 again.
        EXPECT_EQ(pros.JpgQuality->value(), 55);
        pros.JpgQuality->setValue(20);
        pros.ck_Default->setChecked(true);
    }));
    ASSERT_TRUE(withDialog(w, [&](Tpros& pros) {
        EXPECT_EQ(pros.JpgQuality->value(), 55);
        EXPECT_EQ(pros.Label4->text(), QStringLiteral("Quality ( 55 )"));
        EXPECT_TRUE(pros.ck_RotateLeft->isChecked());
        EXPECT_FALSE(pros.ck_Default->isChecked());
        EXPECT_TRUE(pros.ck_Grayscale->isChecked());
        EXPECT_EQ(pros.bar_sharpen->value(), 7);
        EXPECT_EQ(pros.EXIF_[2]->text(), QStringLiteral("제목"));
        EXPECT_EQ(pros.OutputFiles->ifExistsName(), QStringLiteral("unique"));
        // What the dialog is opened on is today's selection, not the last run's.
        EXPECT_EQ(pros.spSkinGauge2->maximum(), 2);
    }));
    // A new session starts from the main window's options again.
    TFmain& again = f.open();
    f.refreshFrom(folder);
    again.ImageMView1->SelectAll();
    ASSERT_TRUE(withDialog(again, [&](Tpros& pros) { EXPECT_EQ(pros.JpgQuality->value(), 100); }));
}

// A run whose outputs were all there already and kept says so with its counts, never that
// every file was converted.
TEST_F(BatchDialog, TheClosingLineCountsWhatWasConvertedSkippedAndFailed)
{
    struct Case {
        const char* rule;
        int existing;
        QString closing;
    };
    const Case cases[] = {
        {"skip", 3, QStringLiteral("전체 3개 중 0개 변환, 0개 실패, 3개 건너뜀")},
        {"skip", 1, QStringLiteral("전체 3개 중 2개 변환, 0개 실패, 1개 건너뜀")},
        {"overwrite", 3, QString::fromUtf8(pelmora::BatchJob::kCompletedLine)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Tpros> dialog = dialogOnAll(3);
        // Puts the outputs in place beforehand. Their content is no picture, as only their
        // existence decides. With the "skip" rule and one of them present, p00 is skipped and p01
        // and p02 are converted.
        for (int i = 0; i < c.existing; ++i)
            writeText(folder / ("p0" + std::to_string(i) + "_Pm.jpg"), "old");
        dialog->OutputFiles->showIfExists(QString::fromLatin1(c.rule));
        runToEnd(*dialog);
        const QStringList lines = logLines(*dialog);
        // Guards the index below, which takes the closing line as the one before the final blank.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[lines.size() - 2], c.closing) << c.rule << " " << c.existing;
        dialog.reset();
        // The next case needs a folder without old outputs: SelectAll would otherwise take them as
        // sources too, and the total would no longer be 3. The dialog is released first because it
        // still refers to these files.
        std::filesystem::remove_all(folder);
    }
}

// Options the chosen output format does not use are greyed out, and come back with it.
TEST_F(BatchDialog, OptionsTheChosenFormatDoesNotUseAreGreyed)
{
    std::unique_ptr<Tpros> dialog = dialogOnAll(1);
    Tpros& pros = *dialog;
    struct Case {
        QRadioButton* format;
        bool quality, jpegOnly, tiff;
    };
    // Starts with TIFF because JPEG is the default: that way each click, the one on JPEG included,
    // is a real change of format.
    const Case cases[] = {
        {pros.spSkinCheckRadioBox2, false, false, true},
        {pros.ckRadioBox, true, true, false},
        {pros.WebpRadioBox, true, false, false},
        {pros.AvifRadioBox, true, false, false},
    };
    pros.TIFF_UNCOMPRESSED->setCurrentIndex(5); // LZW: 16 bits can go
    for (const Case& c : cases) {
        c.format->click();
        const QString name = c.format->objectName();
        EXPECT_EQ(pros.JpgQuality->isEnabled(), c.quality) << name.toStdString();
        EXPECT_EQ(pros.Label4->isEnabled(), c.quality) << name.toStdString();
        EXPECT_EQ(pros.OHCodes->isEnabled(), c.jpegOnly) << name.toStdString();
        EXPECT_EQ(pros.JpegColour->isEnabled(), c.jpegOnly) << name.toStdString();
        EXPECT_EQ(pros.TIFF_UNCOMPRESSED->isEnabled(), c.tiff) << name.toStdString();
        EXPECT_EQ(pros.ck_Tiff16Bit->isEnabled(), c.tiff) << name.toStdString();
        // Options every format uses stay.
        EXPECT_TRUE(pros.Resize->isEnabled());
        EXPECT_TRUE(pros.bar_sharpen->isEnabled());
    }
    // Within TIFF the 16-bit box still follows the compression.
    pros.spSkinCheckRadioBox2->click();
    pros.TIFF_UNCOMPRESSED->setCurrentIndex(7); // JPEG
    EXPECT_FALSE(pros.ck_Tiff16Bit->isEnabled());
    // The 16-bit box needs both TIFF as the format and a compression that allows it. Changing the
    // compression while JPEG is chosen must not enable the box; going back to TIFF then has to
    // apply the compression picked in the meantime.
    pros.ckRadioBox->click();
    pros.TIFF_UNCOMPRESSED->setCurrentIndex(0);
    EXPECT_FALSE(pros.ck_Tiff16Bit->isEnabled());
    pros.spSkinCheckRadioBox2->click();
    EXPECT_TRUE(pros.ck_Tiff16Bit->isEnabled());
}

// When no file manager takes the folder, the user is told where it is, in full.
TEST_F(BatchDialog, AFolderNobodyOpensIsNamedInAMessage)
{
    std::unique_ptr<Tpros> dialog = dialogOnAll(1);
    dialog->Folder02->setChecked(true);
    runToEnd(*dialog);
    NoticeAsker notes;
    QList<QUrl> asked;
    // Replaces the call that opens a folder. Returning false plays the part of a desktop that
    // refuses, after noting what was asked for.
    dialog->openFolder = [&](const QUrl& url) {
        asked.append(url);
        return false;
    };
    QSignalSpy opened(dialog.get(), &Tpros::outputFolderOpened);
    dialog->OpenOutputFolder->click();
    const QString output = QString::fromStdString((folder / "output").string());
    EXPECT_EQ(asked, QList<QUrl> {QUrl::fromLocalFile(output)});
    // The signal reports success only, so whoever listens to it does not move to the folder after
    // a refusal.
    EXPECT_EQ(opened.count(), 0);
    ASSERT_EQ(notes.notices.size(), 1);
    EXPECT_TRUE(notes.notices[0].endsWith(output)) << notes.notices[0].toStdString();
}

// The dialog can be made larger, and the log takes the room; the log follows the newest line
// unless the user scrolled up to read.
TEST_F(BatchDialog, TheLogGrowsWithTheDialogAndFollowsTheNewestLine)
{
    std::unique_ptr<Tpros> dialog = dialogOnAll(1);
    Tpros& pros = *dialog;
    pros.show();
    // Sizes are settled only once the window is shown, so the log is measured after this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pros));
    const QSize log = pros.Memo1->size();
    pros.resize(pros.width() + 200, pros.height() + 150);
    // Most of the extra room has to reach the log, more than 100 of the 150 added in height and
    // 150 of the 200 in width; the remainder allows for other parts growing a little.
    ASSERT_TRUE(waitFor([&] { return pros.Memo1->height() > log.height() + 100; }));
    EXPECT_GT(pros.Memo1->width(), log.width() + 150);

    QScrollBar* bar = pros.Memo1->verticalScrollBar();
    // Sends the bridge's signal directly, which fills the log as a run would without converting
    // anything.
    for (int i = 0; i < 200; ++i)
        emit pros.findChild<BatchRunBridge*>()->lineLogged(QStringLiteral("line %1").arg(i));
    // Without something to scroll, value and maximum would both be 0 and the next check would pass
    // for no reason.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(bar->maximum() / 2);
    const int reading = bar->value();
    emit pros.findChild<BatchRunBridge*>()->lineLogged(QStringLiteral("one more"));
    EXPECT_EQ(bar->value(), reading);
    // Back at the bottom, following has to resume: the next line moves the maximum, and the
    // position must move with it.
    bar->setValue(bar->maximum());
    emit pros.findChild<BatchRunBridge*>()->lineLogged(QStringLiteral("and another"));
    EXPECT_EQ(bar->value(), bar->maximum());
}

} // namespace
