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
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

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
    EXPECT_EQ(w.TIFF_UNCOMPRESSED->itemText(10), QStringLiteral("DEFLATE "));
    for (QLineEdit* edit : w.EXIF_)
        EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(w.StartFolderDir->text(), QDir::homePath());
    EXPECT_TRUE(w.spSkinStatusPanel1->text().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(f.settings)); // nothing is written unasked
    // The first three sections start rolled up, "Folder & Save Option" open.
    const std::pair<const char*, bool> rolled[] = {{"ThumbnailOption", true}, {"ExifOption", true},
        {"JpgTiffOption", true}, {"FolderOption", false}};
    for (const auto& [name, expected] : rolled)
        EXPECT_EQ(child<RollUpSection>(w, name)->isRolled(), expected) << name;
}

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
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
    }
    EXPECT_EQ(child<QToolButton>(w, "spSkinSpeedButton1")->toolTip(),
        QStringLiteral("선택 한 이미지 파일 삭제"));
    const std::pair<const char*, const char*> shortcuts[]
        = {{"BT_SelectAll", "Ctrl+A"}, {"N1", "Ctrl+D"}, {"N4", "Del"}, {"N2", "F5"}};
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
    MainWindowFixture f("[Thumbnail]\nHeightBar=300\nWidhtBar=120\n"
                        "[FolderSet]\nStartFolder=Yes\nSFolder=/사진\nUserFolder=type03\n"
                        "UFolder=/출력\n"
                        "[JPGSet]\nQuality=5\nOHCodes=no\n[TIFFSet]\nCOMPRESSED=5\n"
                        "[EXIFInfo]\nEXIF_01=© 홍길동\nEXIF_06=메모\n");
    TFmain& w = f.open();
    EXPECT_EQ(w.ImageMView1->ThumbHeight(), 300); // the stored size is used as read
    EXPECT_EQ(w.HeightBar->value(), 100);         // the slider stops at its maximum
    EXPECT_EQ(text(w.Label1), QStringLiteral("Height ( 200 )"));
    EXPECT_EQ(w.ImageMView1->ThumbWidth(), 120);
    // Rewritten twice: with the height slider (width slider still at 50), then with its own.
    EXPECT_EQ(text(w.Label2), QStringLiteral("Width ( 120 )"));
    EXPECT_FALSE(w.StartFolder->isChecked()); // "Yes" is not "yes"
    EXPECT_EQ(w.StartFolderDir->text(), QStringLiteral("/사진"));
    EXPECT_TRUE(w.Folder03->isChecked());
    EXPECT_EQ(w.UserFolderDir->text(), QStringLiteral("/출력"));
    EXPECT_EQ(w.JpgQuality->value(), 10);
    EXPECT_EQ(text(w.Label4), QStringLiteral("Quality ( 10 )"));
    EXPECT_FALSE(w.OHCodes->isChecked());
    EXPECT_EQ(w.TIFF_UNCOMPRESSED->currentText(), QStringLiteral("LZW"));
    EXPECT_EQ(w.EXIF_[0]->text(), QStringLiteral("© 홍길동"));
    EXPECT_EQ(w.EXIF_[5]->text(), QStringLiteral("메모"));
}

TEST(MainWindow, UnknownChoicesKeepTheirDefaults)
{
    MainWindowFixture f("[FolderSet]\nUserFolder=type09\n[JPGSet]\nQuality=100\n"
                        "[TIFFSet]\nCOMPRESSED=42\n[Thumbnail]\nHeightBar=150\n");
    TFmain& w = f.open();
    EXPECT_TRUE(w.Folder01->isChecked());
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
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.StartFolder->isChecked());
    EXPECT_EQ(w.ImageMView1->ImageCount(), 2);
    EXPECT_EQ(w.DirTreeView->Path(), QString::fromStdString((f.dir / "pics").string()));
    EXPECT_TRUE(w.spSkinStatusPanel1->text().isEmpty());
}

TEST(MainWindow, EachSaveButtonWritesExactlyItsSections)
{
    struct Case {
        const char* button;
        std::vector<std::string> present;
    };
    const Case cases[] = {
        {"spSkinButton1", {"[Thumbnail]", "HeightBar = 170", "WidhtBar = 130"}},
        {"folderSetup", {"[FolderSet]", "StartFolder = no", "SFolder = ", "UserFolder = type02"}},
        {"JPG_save", {"[JPGSet]", "Quality = 55", "OHCodes = no", "[TIFFSet]", "COMPRESSED = 9"}},
        {"EXIF_OP_SAVE", {"[EXIFInfo]", "EXIF_02 = 김작가", "EXIF_06 = 메모"}},
    };
    const char* sections[] = {"[Thumbnail]", "[FolderSet]", "[JPGSet]", "[TIFFSet]", "[EXIFInfo]"};
    for (const Case& c : cases) {
        MainWindowFixture f;
        TFmain& w = f.open();
        w.show();
        w.HeightBar->setValue(70);
        w.WidhtBar->setValue(30);
        w.Folder02->setChecked(true);
        w.JpgQuality->setValue(55);
        w.OHCodes->setChecked(false);
        w.TIFF_UNCOMPRESSED->setCurrentIndex(9);
        w.EXIF_[1]->setText(QStringLiteral("김작가"));
        w.EXIF_[5]->setText(QStringLiteral("메모"));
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
    TFmain& again = f.open();
    EXPECT_EQ(again.ImageMView1->ThumbHeight(), 180);
    EXPECT_EQ(again.HeightBar->value(), 80);
}

TEST(MainWindow, KoreanFieldsSurviveSaveAndReload)
{
    MainWindowFixture f;
    const QString fields[]
        = {QStringLiteral("저작권 © 2024"), QStringLiteral("홍길동"), QStringLiteral("서울의 밤"),
            QStringLiteral("야경"), QStringLiteral("도시; 불빛"), QStringLiteral("삼각대 사용")};
    {
        TFmain& w = f.open();
        for (size_t i = 0; i < 6; ++i)
            w.EXIF_[i]->setText(fields[i]);
        w.EXIF_OP_SAVEClick();
    }
    TFmain& again = f.open();
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(again.EXIF_[i]->text(), fields[i]);
}

TEST(MainWindow, RefusedSaveIsReportedCentrallyAndTheWindowCarriesOn)
{
    MainWindowFixture f;
    // A folder that cannot be made, because a plain file holds its name: refused even for root.
    writeText(f.dir / "not-a-folder", "plain file");
    f.settings = f.dir / "not-a-folder" / "pelmora.ini";
    TFmain& w = f.open();
    w.show();
    child<RollUpSection>(w, "JpgTiffOption")->setRolled(false);
    QTest::mouseClick(child<QPushButton>(w, "JPG_save"), Qt::LeftButton);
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
    UrlCatcher catcher;
    child<QAction>(*w.Main_pop, "Help1")->trigger();
    child<QAction>(*w.Main_pop, "PelmoraHomepage1")->trigger();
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

TEST(MainWindow, ExitClosesTheWindowWithoutWriting)
{
    MainWindowFixture f;
    TFmain& w = f.open();
    w.show();
    w.JpgQuality->setValue(40);
    child<QAction>(*w.Main_pop, "Exit1")->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(std::filesystem::exists(f.settings));
}

TEST(MainWindow, RollUpSectionsHideAndShowTheirControls)
{
    MainWindowFixture f;
    TFmain& w = f.open();
    w.show();
    auto* section = child<RollUpSection>(w, "ThumbnailOption");
    const int rolledHeight = section->height();
    EXPECT_FALSE(w.HeightBar->isVisible());
    QTest::mouseClick(
        section->findChild<QToolButton*>(QStringLiteral("RollCaption")), Qt::LeftButton);
    EXPECT_FALSE(section->isRolled());
    EXPECT_TRUE(w.HeightBar->isVisible());
    EXPECT_TRUE(waitFor([&] { return section->height() > rolledHeight; }, 2000));
}

} // namespace
