/*
 * Starts the main window on settings files of its own making and checks what a person would see:
 * starting values, captions, saving, leaving, and how tree, grid and geometry come back. A
 * MainWindowFixture holds the temporary folder and the settings path; open() builds the window
 * from them, and a second open() on the same fixture stands for a restart. Questions and errors
 * from the window land in the fixture's RecordingAsker, so they block no test. Settings and
 * folders must be ready before open(), which copies the path and restores the stored values while
 * it builds the window.
 */
#include "tests/app/gui_test_support.h"

#include "app/folder_field.h"
#include "app/folder_tree.h"
#include "app/pelmora_application.h"
#include "app/roll_up_section.h"
#include "app/thumbnail_grid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

// A null label gives a text that no expectation matches, so the test fails with a readable message
// instead of crashing.
QString text(QLabel* label)
{
    return label ? label->text() : QStringLiteral("<missing>");
}

TEST(MainWindow, StartsWithDefaultsWhenThereIsNoSettingsFile)
{
    MainWindowFixture f;
    TFmain& w = f.open();
    EXPECT_EQ(Fmain, &w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pelmora v1.1 - RAW image file convert"));
    EXPECT_EQ(w.ImageMView1->ThumbWidth(), 150);
    EXPECT_EQ(w.ImageMView1->ThumbHeight(), 150);
    // The sliders count from 100: position 50 stands for 150 pixels, and the labels show the sum.
    EXPECT_EQ(w.HeightBar->value(), 50);
    EXPECT_EQ(w.WidhtBar->value(), 50);
    EXPECT_EQ(text(w.Label1), QStringLiteral("Height ( 150 )"));
    EXPECT_EQ(text(w.Label2), QStringLiteral("Width ( 150 )"));
    EXPECT_EQ(w.ImageMView1->ImageCount(), 0);
    EXPECT_FALSE(w.StartFolder->isChecked());
    EXPECT_TRUE(w.Folder01->isChecked());
    EXPECT_EQ(w.JpgQuality->value(), 100);
    EXPECT_EQ(text(w.Label4), QStringLiteral("JPG Quality ( Best )"));
    EXPECT_TRUE(w.OHCodes->isChecked());
    EXPECT_EQ(w.TIFF_UNCOMPRESSED->currentText(), QStringLiteral("UNCOMPRESSED"));
    // The space at the end belongs to the item's text, and the comparison is exact.
    EXPECT_EQ(w.TIFF_UNCOMPRESSED->itemText(10), QStringLiteral("DEFLATE "));
    for (QLineEdit* edit : w.EXIF_)
        EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(w.StartFolderDir->text(), QDir::homePath());
    EXPECT_TRUE(w.spSkinStatusPanel1->text().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(f.settings)); // nothing is written unasked
    // The first three sections start rolled up, "Folder & Save Option" open.
    const std::pair<const char*, bool> rolled[] = {{"ThumbnailOption", true}, {"ExifOption", true},
        {"JpgTiffOption", true}, {"FolderOption", false}};
    // Adding the name to the message tells which row of the table failed, since one loop checks
    // all four sections.
    for (const auto& [name, expected] : rolled)
        EXPECT_EQ(child<RollUpSection>(w, name)->isRolled(), expected) << name;
}

// The other tests find controls by these object names, so renaming one breaks more than this test.
// The Korean captions hold because the test program's environment sets that language before any
// test runs.
TEST(MainWindow, ControlsCarryTheirNamesCaptionsAndShortcuts)
{
    MainWindowFixture f;
    TFmain& w = f.open();
    const std::pair<const char*, const char*> toolbar[] = {{"SBT_SelectAll", "모두 선택"},
        {"spSkinSpeedButton2", "선택 풀기"}, {"spSkinSpeedButton1", "선택 삭제"},
        {"spSkinSpeedButton3", "파일 변환"}, {"spSkinSpeedButton4", "이미지 보기"},
        {"spSkinSpeedButton6", "업데이트..."}, {"spSkinSpeedButton5", "About Us..."}};
    for (const auto& [name, caption] : toolbar) {
        auto* button = child<QToolButton>(w, name);
        // ASSERT stops the test here, because the next line would follow a null pointer if the
        // button had been renamed or removed.
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
    }
    EXPECT_EQ(child<QToolButton>(w, "spSkinSpeedButton1")->toolTip(),
        QStringLiteral("선택 한 이미지 파일 삭제"));
    const std::pair<const char*, const char*> shortcuts[]
        = {{"BT_SelectAll", "Ctrl+A"}, {"N1", "Ctrl+D"}, {"N4", "Del"}, {"N2", "F5"}};
    // These actions are looked up in the grid's popup menu, MView_pop; the ones in the next loop
    // belong to Main_pop, which the system menu button must share rather than copy.
    for (const auto& [name, keys] : shortcuts) {
        auto* action = child<QAction>(*w.MView_pop, name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(keys))) << name;
    }
    for (const char* name : {"AboutPelmora1", "Help1", "PelmoraHomepage1", "Exit1"})
        EXPECT_NE(child<QAction>(*w.Main_pop, name), nullptr) << name;
    EXPECT_EQ(child<QToolButton>(w, "SystemMenuButton")->menu(), w.Main_pop);
    EXPECT_EQ(w.spSkinStatusPanel1->width(), 345);
}

TEST(MainWindow, StoredValuesRestoreWithTheSliderQuirks)
{
    // The values are picked to strain the reading: a height beyond the slider's range, a quality
    // below its lowest step, "Yes" with a capital, and Korean text in paths and fields.
    MainWindowFixture f("[Thumbnail]\nHeightBar=300\nWidhtBar=120\n"
                        "[FolderSet]\nStartFolder=Yes\nSFolder=/사진\nUserFolder=type03\n"
                        "UFolder=/출력\n"
                        "[JPGSet]\nQuality=5\nOHCodes=no\nColour=444\n[TIFFSet]\nCOMPRESSED=5\n"
                        "[EXIFInfo]\nEXIF_01=© 홍길동\nEXIF_06=메모\n");
    TFmain& w = f.open();
    EXPECT_EQ(w.ImageMView1->ThumbHeight(), 300); // the stored size is used as read
    EXPECT_EQ(w.HeightBar->value(), 100);         // the slider stops at its maximum
    // The label follows the slider, not the stored size: the slider stops at 100, so it reads 200
    // although the thumbnails are 300 high.
    EXPECT_EQ(text(w.Label1), QStringLiteral("Height ( 200 )"));
    EXPECT_EQ(w.ImageMView1->ThumbWidth(), 120);
    // Rewritten twice: with the height slider (width slider still at 50), then with its own.
    EXPECT_EQ(text(w.Label2), QStringLiteral("Width ( 120 )"));
    EXPECT_FALSE(w.StartFolder->isChecked()); // "Yes" is not "yes"
    EXPECT_EQ(w.StartFolderDir->text(), QStringLiteral("/사진"));
    EXPECT_TRUE(w.Folder03->isChecked());
    EXPECT_EQ(w.UserFolderDir->text(), QStringLiteral("/출력"));
    // The stored 5 comes back as 10, the value the slider settles on, and the label follows it.
    EXPECT_EQ(w.JpgQuality->value(), 10);
    EXPECT_EQ(text(w.Label4), QStringLiteral("Quality ( 10 )"));
    EXPECT_FALSE(w.OHCodes->isChecked());
    EXPECT_EQ(w.JpegColour->currentText(), QStringLiteral("YCbCr 4:4:4"));
    // The stored number is the position in the box: 5 selects LZW here, and position 9 is saved as
    // "COMPRESSED = 9" in the save test.
    EXPECT_EQ(w.TIFF_UNCOMPRESSED->currentText(), QStringLiteral("LZW"));
    // Keys count from 01 and the array from 0, so EXIF_06 fills EXIF_[5].
    EXPECT_EQ(w.EXIF_[0]->text(), QStringLiteral("© 홍길동"));
    EXPECT_EQ(w.EXIF_[5]->text(), QStringLiteral("메모"));
}

TEST(MainWindow, UnknownChoicesKeepTheirDefaults)
{
    // type09, 422 and 42 match no choice and must leave the defaults standing. Quality 100 and
    // height 150 are valid and show that the rest of the file is still read.
    MainWindowFixture f("[FolderSet]\nUserFolder=type09\n[JPGSet]\nQuality=100\nColour=422\n"
                        "[TIFFSet]\nCOMPRESSED=42\n[Thumbnail]\nHeightBar=150\n");
    TFmain& w = f.open();
    EXPECT_TRUE(w.Folder01->isChecked());
    EXPECT_EQ(w.JpegColour->currentText(), QStringLiteral("RGB"));
    EXPECT_EQ(text(w.Label4), QStringLiteral("JPG Quality ( Best )"));
    EXPECT_EQ(w.TIFF_UNCOMPRESSED->currentIndex(), 0);
    EXPECT_EQ(text(w.Label1), QStringLiteral("Height ( 150 )"));
}

TEST(MainWindow, StartFolderFillsTheGridBeforeShowingButNotTheStatus)
{
    MainWindowFixture f;
    std::filesystem::create_directory(f.dir / "pics");
    writeJpeg(f.dir / "pics" / "a.jpg", 40, 30, Qt::red);
    writeJpeg(f.dir / "pics" / "b.jpg", 40, 30, Qt::blue);
    writeText(
        f.settings, "[FolderSet]\nStartFolder=yes\nSFolder=" + (f.dir / "pics").string() + "\n");
    TFmain& w = f.open();
    // The window has not been shown yet, so the two pictures counted below were listed while
    // open() built it.
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.StartFolder->isChecked());
    EXPECT_EQ(w.ImageMView1->ImageCount(), 2);
    EXPECT_EQ(w.DirTreeView->Path(), QString::fromStdString((f.dir / "pics").string()));
    EXPECT_TRUE(w.spSkinStatusPanel1->text().isEmpty());
}

TEST(MainWindow, EachSaveButtonWritesExactlyItsSections)
{
    // `present` lists the lines a button must write. The section headings among them also decide
    // which sections may appear in the file at all.
    struct Case {
        const char* button;
        std::vector<std::string> present;
    };
    const Case cases[] = {
        {"spSkinButton1", {"[Thumbnail]", "HeightBar = 170", "WidhtBar = 130"}},
        {"folderSetup", {"[FolderSet]", "StartFolder = no", "SFolder = ", "UserFolder = type02"}},
        {"JPG_save",
            {"[JPGSet]", "Quality = 55", "OHCodes = no", "Colour = 420", "[TIFFSet]",
                "COMPRESSED = 9"}},
        {"EXIF_OP_SAVE", {"[EXIFInfo]", "EXIF_02 = 김작가", "EXIF_06 = 메모"}},
    };
    const char* sections[] = {"[Thumbnail]", "[FolderSet]", "[JPGSet]", "[TIFFSet]", "[EXIFInfo]"};
    for (const Case& c : cases) {
        // A new fixture for each button gives it an empty folder, so nothing written for an
        // earlier case can be mistaken for this one's work.
        MainWindowFixture f;
        TFmain& w = f.open();
        w.show();
        // Options of all five sections are changed before a single button is pressed; a button
        // that saved too much would show up by an extra heading. Slider positions 70 and 30 must
        // reach the file as the sizes 170 and 130.
        w.HeightBar->setValue(70);
        w.WidhtBar->setValue(30);
        w.Folder02->setChecked(true);
        w.JpgQuality->setValue(55);
        w.OHCodes->setChecked(false);
        w.JpegColour->setCurrentIndex(w.JpegColour->findText(QStringLiteral("YCbCr 4:2:0")));
        w.TIFF_UNCOMPRESSED->setCurrentIndex(9);
        w.EXIF_[1]->setText(QStringLiteral("김작가"));
        w.EXIF_[5]->setText(QStringLiteral("메모"));
        // Three sections start rolled up with their controls hidden. They are opened so that the
        // click reaches a visible button.
        for (auto* section : w.findChildren<RollUpSection*>())
            section->setRolled(false);
        auto* button = child<QPushButton>(w, c.button);
        ASSERT_NE(button, nullptr) << c.button;
        QTest::mouseClick(button, Qt::LeftButton);
        const std::string written = readText(f.settings);
        for (const std::string& line : c.present)
            EXPECT_NE(written.find(line), std::string::npos) << c.button << ": " << line << "\n"
                                                             << written;
        for (const char* section : sections) {
            // True when this button owns the section. JPG_save owns two, [JPGSet] and [TIFFSet],
            // and the comparison below demands both the presence of its own headings and the
            // absence of the others.
            const bool mine
                = std::find(c.present.begin(), c.present.end(), section) != c.present.end();
            EXPECT_EQ(written.find(section) != std::string::npos, mine)
                << c.button << " " << section;
        }
        EXPECT_TRUE(f.asker.errors.isEmpty());
    }
}

TEST(MainWindow, ThumbnailSizeChangesOnlyThroughItsButtonAndSurvivesARestart)
{
    MainWindowFixture f;
    {
        // The reference is kept inside this block because the next open() replaces the window and
        // leaves it dangling.
        TFmain& w = f.open();
        w.HeightBar->setValue(80);
        EXPECT_EQ(text(w.Label1), QStringLiteral("Height ( 180 )"));
        EXPECT_EQ(w.ImageMView1->ThumbHeight(), 150); // the slider alone changes only the label
        w.show();
        child<RollUpSection>(w, "ThumbnailOption")->setRolled(false);
        QTest::mouseClick(child<QPushButton>(w, "spSkinButton1"), Qt::LeftButton);
        EXPECT_EQ(w.ImageMView1->ThumbHeight(), 180);
        EXPECT_EQ(w.ImageMView1->ThumbWidth(), 150);
    }
    // The second window knows the size just from the file: the saved 180 gives thumbnails 180 high
    // and puts the slider back at 80.
    TFmain& again = f.open();
    EXPECT_EQ(again.ImageMView1->ThumbHeight(), 180);
    EXPECT_EQ(again.HeightBar->value(), 80);
}

TEST(MainWindow, KoreanFieldsSurviveSaveAndReload)
{
    MainWindowFixture f;
    // One value contains a semicolon, which many ini readers take for the start of a comment, and
    // another the © sign; both must come back whole.
    const QString fields[]
        = {QStringLiteral("저작권 © 2024"), QStringLiteral("홍길동"), QStringLiteral("서울의 밤"),
            QStringLiteral("야경"), QStringLiteral("도시; 불빛"), QStringLiteral("삼각대 사용")};
    {
        TFmain& w = f.open();
        for (size_t i = 0; i < 6; ++i)
            w.EXIF_[i]->setText(fields[i]);
        // The handler is called directly, so this test needs neither a visible window nor an open
        // section.
        w.EXIF_OP_SAVEClick();
    }
    TFmain& again = f.open();
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(again.EXIF_[i]->text(), fields[i]);
}

TEST(MainWindow, RefusedSaveIsReportedCentrallyAndTheWindowCarriesOn)
{
    MainWindowFixture f;
    // This has to come before open(), which copies the settings path into the window's setup;
    // changing it later would not reach the window.
    f.makeSettingsUnwritable();
    TFmain& w = f.open();
    w.show();
    child<RollUpSection>(w, "JpgTiffOption")->setRolled(false);
    QTest::mouseClick(child<QPushButton>(w, "JPG_save"), Qt::LeftButton);
    // Exactly one error, so a refused save is not reported twice. ASSERT also guards the index
    // used on the next line.
    ASSERT_EQ(f.asker.errors.size(), 1);
    EXPECT_EQ(f.asker.errors[0],
        QStringLiteral("Unable to write to ") + QString::fromStdString(f.settings.string()));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.JpgQuality->value(), 100);
}

TEST(MainWindow, WebPagesGoToTheDesktopOpener)
{
    MainWindowFixture f(
        "[Links]\nHomePage=http://example.test/\nHelpPage=http://example.test/85\n");
    TFmain& w = f.open();
    // The catcher must exist before the actions run: its constructor takes over http and https for
    // the whole process, and its destructor gives them back.
    UrlCatcher catcher;
    child<QAction>(*w.Main_pop, "Help1")->trigger();
    child<QAction>(*w.Main_pop, "PelmoraHomepage1")->trigger();
    // Help is triggered first, so its page is entry 0. The addresses come from the [Links] section
    // given above, not from the program's defaults.
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("http://example.test/85")));
    EXPECT_EQ(catcher.opened[1], QUrl(QStringLiteral("http://example.test/")));
}

TEST(MainWindow, AboutBoxIsModalWithTheTitleAndClosesWithItsButton)
{
    MainWindowFixture f;
    TFmain& w = f.open();
    w.show();
    QString title;
    QSize size;
    // The click further down does not return while the modal box is open, so the work on the box
    // is queued beforehand. The zero timer fires in the box's own event loop, reads title and size
    // while the box still exists, and closes it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        size = dialog->size();
        QTest::mouseClick(child<QPushButton>(*dialog, "OKBtn"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QToolButton>(w, "spSkinSpeedButton5"), Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("Pelmora v1.1 - RAW image file convert"));
    EXPECT_EQ(size, QSize(459, 224));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(w.findChildren<QDialog*>().isEmpty()); // destroyed once closed
}

TEST(MainWindow, ExitWithoutChangesClosesWithoutAskingOrWriting)
{
    MainWindowFixture f;
    TFmain& w = f.open();
    w.show();
    w.JpgQuality->setValue(40);
    // The change has to be judged by comparing values; a flag set at the first movement would make
    // the exit ask a question.
    w.JpgQuality->setValue(100); // moved and put back: nothing to save
    child<QAction>(*w.Main_pop, "Exit1")->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(f.asker.questions.isEmpty());
    // Only the window's place is kept, in its own section; no option is written unasked.
    const std::string text = readText(f.settings);
    // The first bracket in the file opens [Window], and the next line finds no further bracket
    // after it, so no other section was written.
    EXPECT_EQ(text.find("[Window]"), text.find('['));
    EXPECT_EQ(text.find('[', text.find("[Window]") + 1), std::string::npos) << text;
}

// Option changes not saved: Yes saves the sections that changed and closes, No closes without
// saving, Cancel keeps the window open. A section saved after its change asks nothing.
TEST(MainWindow, ExitWithUnsavedOptionChangesAsksFirst)
{
    using Answer = UserAsker::Answer;
    // Closing and saving are separate expectations because the answer No closes the window yet
    // writes nothing.
    struct Case {
        Answer answer;
        bool closes;
        bool written;
    };
    const Case cases[]
        = {{Answer::Yes, true, true}, {Answer::No, true, false}, {Answer::Cancel, false, false}};
    for (const Case& c : cases) {
        MainWindowFixture f;
        TFmain& w = f.open();
        w.show();
        // This is the one change that remains at exit. The author field is put back as it was and
        // the folder option is saved, so the question may name the JPG and TIFF section alone.
        w.JpgQuality->setValue(55);
        w.EXIF_[1]->setText(QStringLiteral("김작가"));
        w.EXIF_[1]->setText(QString()); // typed and taken back: that section is unchanged
        w.Folder03->setChecked(true);
        w.folderSetupClick(); // saved: no longer a change
        f.asker.threeWayAnswer = c.answer;
        child<QAction>(*w.Main_pop, "Exit1")->trigger();
        ASSERT_EQ(f.asker.questions.size(), 1);
        // RecordingAsker joins title and text with a bar, which is why the expected text starts
        // with the window's title and "|".
        EXPECT_EQ(f.asker.questions[0],
            w.windowTitle()
                + QStringLiteral("|저장하지 않은 설정 변경이 있습니다: JPG & TIFF Option\n\n"
                                 "저장하고 종료하시겠습니까?"));
        EXPECT_EQ(w.isVisible(), !c.closes);
        const std::string written = readText(f.settings);
        EXPECT_EQ(written.find("Quality = 55") != std::string::npos, c.written) << written;
        // The author field ended up unchanged, so its section must be missing even after the
        // answer Yes.
        EXPECT_EQ(written.find("[EXIFInfo]"), std::string::npos);
    }
}

// A save refused at exit keeps the window open, so that the change is not lost unseen.
TEST(MainWindow, ARefusedSaveAtExitKeepsTheWindowOpen)
{
    MainWindowFixture f;
    f.makeSettingsUnwritable();
    TFmain& w = f.open();
    w.show();
    // Without an unsaved change, closing would ask nothing and the refused save would not be
    // reached.
    w.OHCodes->setChecked(false);
    f.asker.threeWayAnswer = UserAsker::Answer::Yes;
    w.close();
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(f.asker.errors.size(), 1);
    EXPECT_TRUE(f.asker.errors[0].startsWith(QStringLiteral("Unable to write to ")));
}

// Without a start folder the tree opens where the grid was at the last exit, or at home; it
// never opens collapsed at the root.
// The folder the grid showed last opens again at the next start, before the window shows and
// before the folders above it are listed: tree and grid are there at once.
TEST(MainWindow, TreeStartsAtTheFolderOpenedLastOrAtHome)
{
    MainWindowFixture f;
    const std::filesystem::path pictures = f.dir / "사진" / "2024";
    std::filesystem::create_directories(pictures);
    writeJpeg(pictures / "a.jpg", 40, 30, Qt::red);
    writeJpeg(pictures / "b.jpg", 40, 30, Qt::blue);
    {
        // The first run has no settings file, so the tree starts at home and the grid is empty.
        // Closing the window, rather than just destroying it, is the exit that the next start
        // builds on.
        TFmain& w = f.open();
        EXPECT_EQ(w.DirTreeView->Path(), QDir::homePath());
        EXPECT_EQ(w.ImageMView1->ImageCount(), 0);
        f.refreshFrom(pictures);
        w.show();
        w.close();
    }
    TFmain& again = f.open();
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(again.DirTreeView->Path(), QString::fromStdString(pictures.string()));
    EXPECT_EQ(again.ImageMView1->ImageCount(), 2);
    EXPECT_TRUE(again.spSkinStatusPanel1->text().isEmpty());
    // Climbs from the current folder's parent to the top of the tree and demands that each folder
    // on the way is expanded, as a collapsed one would hide the current folder.
    for (auto up = again.DirTreeView->currentIndex().parent(); up.isValid(); up = up.parent())
        EXPECT_TRUE(again.DirTreeView->isExpanded(up));

    // A folder that has gone since falls back to home.
    std::filesystem::remove_all(f.dir / "사진");
    // The remembered path is still in the settings at this third start, but the folder no longer
    // exists.
    EXPECT_EQ(f.open().DirTreeView->Path(), QDir::homePath());
}

// A folder chosen by the program stays in view while the folders above it are listed and
// sorted, however many of them push it down.
TEST(MainWindow, TheFolderOpenedAtStartStaysInViewWhileTheTreeFills)
{
    MainWindowFixture f;
    // Sixty folders, a100 to a159, all sort before z_last. As they are listed they push the chosen
    // folder down, far beyond what a window 480 high can show.
    for (int i = 0; i < 60; ++i)
        std::filesystem::create_directory(f.dir / ("a" + std::to_string(100 + i)));
    const std::filesystem::path pictures = f.dir / "z_last" / "shoot";
    std::filesystem::create_directories(pictures);
    writeJpeg(pictures / "a.jpg", 40, 30, Qt::red);
    writeText(f.settings, "[Browse]\nLastFolder=" + pictures.string() + "\n");
    TFmain& w = f.open();
    w.resize(894, 480);
    w.show();
    FolderTree& tree = *w.DirTreeView;
    const QString parent = QString::fromStdString(f.dir.path().string());
    // a159 is the last of the sixty by name; once it is listed the tree has its full length and
    // the position of the current folder means something.
    ASSERT_TRUE(waitFor([&] { return tree.isListed(parent + "/a159"); }));
    // The whole row must lie within the viewport; one cut off at the edge does not count.
    auto inView
        = [&] { return tree.viewport()->rect().contains(tree.visualRect(tree.currentIndex())); };
    EXPECT_TRUE(waitFor(inView, 3000));
    QTest::qWait(200); // a late sort must not take it away again
    EXPECT_TRUE(inView());
    EXPECT_EQ(tree.Path(), QString::fromStdString(pictures.string()));
}

// The tree follows the disk: a folder made after start-up (a batch's "output") shows without a
// restart, and F5 reads the tree again without losing the place.
TEST(MainWindow, FoldersCreatedAfterStartUpAppearInTheTree)
{
    MainWindowFixture f;
    const std::filesystem::path shoot = f.dir / "shoot";
    std::filesystem::create_directories(shoot / "day1");
    TFmain& w = f.open();
    w.show();
    const QString shootPath = QString::fromStdString(shoot.string());
    w.DirTreeView->SetPath(QString::fromStdString((shoot / "day1").string()));
    w.DirTreeView->SetPath(shootPath);
    w.DirTreeView->expand(w.DirTreeView->currentIndex());
    // day1 must be listed before "output" is made. Otherwise the first listing of the folder could
    // include it, and the test would not show that the tree follows later changes.
    ASSERT_TRUE(waitFor([&] { return w.DirTreeView->isListed(shootPath + "/day1"); }));

    std::filesystem::create_directory(shoot / "output");
    EXPECT_TRUE(waitFor([&] { return w.DirTreeView->isListed(shootPath + "/output"); }));

    std::filesystem::create_directory(shoot / "day2");
    QTest::keyClick(w.DirTreeView, Qt::Key_F5);
    // The path is checked straight after the key, with no wait, so the place must not be lost even
    // while the folders are being read again.
    EXPECT_EQ(w.DirTreeView->Path(), shootPath);
    EXPECT_TRUE(waitFor([&] { return w.DirTreeView->isListed(shootPath + "/day2"); }));
    EXPECT_TRUE(w.DirTreeView->isExpanded(w.DirTreeView->currentIndex()));
    EXPECT_EQ(w.spSkinStatusPanel1->text(), QStringLiteral(" Folders : ") + shootPath);
}

// Enter in the tree opens the folder in the grid, as a double-click does.
TEST(MainWindow, EnterInTheTreeOpensTheFolder)
{
    MainWindowFixture f;
    std::filesystem::create_directory(f.dir / "pics");
    writeJpeg(f.dir / "pics" / "a.jpg", 32, 24, Qt::red);
    TFmain& w = f.open();
    w.show();
    // This puts the tree on the folder; the key press below is what has to open it in the grid.
    w.DirTreeView->SetPath(QString::fromStdString((f.dir / "pics").string()));
    w.DirTreeView->setFocus();
    QTest::keyClick(w.DirTreeView, Qt::Key_Return);
    EXPECT_EQ(w.ImageMView1->ImageCount(), 1);
}

// At 800 x 600 no control is cut: the toolbar buttons that do not fit go behind its overflow
// chevron whole, and the window cannot be made smaller than its floor.
TEST(MainWindow, FitsAnEightHundredBySixHundredScreen)
{
    MainWindowFixture f;
    TFmain& w = f.open();
    w.resize(800, 600);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.size(), QSize(800, 600));
    auto* bar = child<QToolBar>(w, "spSkinToolBar1");
    // This is the object name Qt itself gives to a toolbar's overflow button.
    auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(waitFor([&] { return more->isVisible(); }, 2000));
    EXPECT_GE(more->width(), 16);
    EXPECT_FALSE(more->icon().isNull());
    // Of the toolbar's buttons, the hidden ones and the chevron itself are passed over. A visible
    // one must have its full preferred width and end at or before the chevron's left edge, so that
    // none is cut or covered.
    for (auto* button : bar->findChildren<QToolButton*>()) {
        if (!button->isVisible() || button == more)
            continue;
        EXPECT_GE(button->width(), button->sizeHint().width())
            << button->objectName().toStdString();
        EXPECT_LE(button->geometry().right(), more->geometry().left())
            << button->objectName().toStdString();
    }
    // At this width the About button has to be among those that went behind the chevron, which
    // proves that the overflow is really in use.
    EXPECT_FALSE(child<QToolButton>(w, "spSkinSpeedButton5")->isVisible());
    EXPECT_EQ(bar->height(), 43);
    for (const char* name : {"spSkinButton1", "folderSetup", "EXIF_OP_SAVE", "JPG_save"})
        EXPECT_GE(child<QPushButton>(w, name)->width(),
            child<QPushButton>(w, name)->minimumSizeHint().width())
            << name;
    // Asks for less than the window allows; it must stop at 640 x 480.
    w.resize(300, 200);
    EXPECT_GE(w.width(), 640);
    EXPECT_GE(w.height(), 480);
}

// The window comes back where it was left: place, size and pane widths in a section of its own,
// and maximised if it was.
TEST(MainWindow, PlaceSizeAndPanesSurviveARestart)
{
    MainWindowFixture f;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place(screen.left() + 30, screen.top() + 20, 700, 500);
    // Declared outside the blocks because the widths from the first window are compared with those
    // of the second.
    QList<int> panes;
    {
        TFmain& w = f.open();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.setGeometry(place);
        auto* splitter = child<QSplitter>(w, "MainSplitter");
        // A change of geometry may take effect later, so the test waits before it measures the
        // panes; resizing afterwards would alter their widths.
        ASSERT_TRUE(waitFor([&] { return w.geometry() == place; }));
        const QList<int> before = splitter->sizes();
        // Dragged by its handle, as a person does.
        QWidget* handle = splitter->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(40, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(40, 0));
        panes = splitter->sizes();
        // If the drag had moved nothing, equal widths after the restart would prove nothing.
        ASSERT_NE(panes, before);
        w.close();
    }
    const std::string text = readText(f.settings);
    EXPECT_NE(text.find("[Window]"), std::string::npos) << text;
    // Nothing else was asked to be saved.
    EXPECT_EQ(text.find("[JPGSet]"), std::string::npos) << text;
    {
        TFmain& again = f.open();
        again.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
        EXPECT_EQ(again.geometry(), place);
        EXPECT_EQ(child<QSplitter>(again, "MainSplitter")->sizes(), panes);
        EXPECT_FALSE(again.isMaximized());
        // The second window closes maximised. The third must start maximised too, yet still know
        // the smaller rectangle to return to.
        again.showMaximized();
        again.close();
    }
    TFmain& third = f.open();
    // The state is read before show(), so it comes from the settings and not from the display.
    EXPECT_TRUE(third.windowState() & Qt::WindowMaximized);
    third.show();
    third.showNormal();
    EXPECT_EQ(third.geometry(), place) << "the place under the maximised window is kept";
}

// A place remembered from a larger or another screen is brought onto this one, never below the
// window's smallest size; what cannot be read leaves the window where it starts anyway.
TEST(MainWindow, ARememberedPlaceIsClampedToTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* place;
        QRect expected; // empty: as with no place remembered
    };
    const int w = 700;
    const int h = 500;
    // QRect::right() is the last column inside the rectangle, hence the + 1: on a screen 800 wide
    // starting at 0, 799 + 1 - 700 puts the window at x = 100, flush with the right edge. A place
    // larger than the screen shrinks to it, one that is too small grows to 640 x 480, and letters
    // or a negative width void the whole entry.
    const Case cases[] = {
        {"5000,4000,700,500", QRect(screen.right() + 1 - w, screen.bottom() + 1 - h, w, h)},
        {"-900,-700,700,500", QRect(screen.left(), screen.top(), w, h)},
        {"0,0,9000,7000", screen},
        {"10,10,100,80", QRect(screen.left() + 10, screen.top() + 10, 640, 480)},
        {"a,b,700,500", QRect()},
        {"10,10,-5,500", QRect()},
    };
    QRect unplaced;
    {
        // The starting geometry is measured from a window without settings instead of being
        // written here as numbers. The block ends that fixture before the cases create their own.
        MainWindowFixture f;
        unplaced = f.open().geometry();
    }
    for (const Case& c : cases) {
        MainWindowFixture f(std::string("[Window]\nPlace=") + c.place + "\n");
        TFmain& window = f.open();
        // A default QRect is null, which marks the cases that must behave as if no place had been
        // stored.
        const QRect expected = c.expected.isNull() ? unplaced : c.expected;
        EXPECT_EQ(window.geometry(), expected) << c.place;
    }
}

TEST(MainWindow, RollUpSectionsHideAndShowTheirControls)
{
    MainWindowFixture f;
    TFmain& w = f.open();
    w.show();
    auto* section = child<RollUpSection>(w, "ThumbnailOption");
    // The height is taken while the section is still rolled up, as the measure for the growth
    // checked at the end.
    const int rolledHeight = section->height();
    EXPECT_FALSE(w.HeightBar->isVisible());
    QTest::mouseClick(
        section->findChild<QToolButton*>(QStringLiteral("RollCaption")), Qt::LeftButton);
    EXPECT_FALSE(section->isRolled());
    EXPECT_TRUE(w.HeightBar->isVisible());
    // The rolled state and the slider's visibility change with the click, but the section's height
    // may follow later through the layout, so it is given up to two seconds.
    EXPECT_TRUE(waitFor([&] { return section->height() > rolledHeight; }, 2000));
}

} // namespace
