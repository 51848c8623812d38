// The "16 bit" choice beside the TIFF compression lists of the main window and the batch dialog.
#include "tests/app/gui_test_support.h"

#include "app/batch_dialog.h"
#include "app/roll_up_section.h"
#include "app/thumbnail_grid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

// Fax (1..4) and the two JPEG codings (6, 7) cannot hold 16 bits.
const bool kHoldsSixteenBits[11]
    = {true, false, false, false, false, true, false, false, true, true, true};

void expectGreyedWhereSixteenBitsCannotGo(QComboBox& list, QCheckBox& box)
{
    for (int i = 0; i < list.count(); ++i) {
        list.setCurrentIndex(i);
        EXPECT_EQ(box.isEnabled(), kHoldsSixteenBits[i]) << list.itemText(i).toStdString();
    }
}

TEST(TiffDepth, TheMainWindowRemembersTheChoiceAndGreysItOutWhereItCannotApply)
{
    MainWindowFixture f("[TIFFSet]\nCOMPRESSED=5\nDEPTH=16\n");
    TFmain& w = f.open();
    ASSERT_NE(w.ck_Tiff16Bit, nullptr);
    EXPECT_EQ(w.ck_Tiff16Bit->text(), QStringLiteral("16 bit"));
    EXPECT_TRUE(w.ck_Tiff16Bit->isChecked());
    expectGreyedWhereSixteenBitsCannotGo(*w.TIFF_UNCOMPRESSED, *w.ck_Tiff16Bit);

    w.TIFF_UNCOMPRESSED->setCurrentIndex(9);
    w.ck_Tiff16Bit->setChecked(false);
    w.JPG_OP_save();
    EXPECT_NE(readText(f.settings).find("DEPTH = 8"), std::string::npos) << readText(f.settings);
    w.ck_Tiff16Bit->setChecked(true);
    w.JPG_OP_save();
    EXPECT_NE(readText(f.settings).find("DEPTH = 16"), std::string::npos);

    // With PELMORA_OPTIONS_SCREENSHOT set, the option panel is saved there with the choice
    // greyed out under JPEG compression.
    saveScreenshotIfAsked(w, "PELMORA_OPTIONS_SCREENSHOT", [&] {
        for (auto* section : w.findChildren<RollUpSection*>())
            section->setRolled(section->objectName() != QStringLiteral("JpgTiffOption"));
        w.TIFF_UNCOMPRESSED->setCurrentIndex(7);
        w.show();
    });
}

// A tick not yet saved is an unsaved option like the compression beside it: leaving asks.
TEST(TiffDepth, AnUnsavedTickIsAskedAboutAtExit)
{
    MainWindowFixture f("[TIFFSet]\nCOMPRESSED=5\nDEPTH=8\n");
    TFmain& w = f.open();
    w.show();
    w.ck_Tiff16Bit->setChecked(true);
    f.asker.threeWayAnswer = UserAsker::Answer::Yes;
    child<QAction>(*w.Main_pop, "Exit1")->trigger();
    ASSERT_EQ(f.asker.questions.size(), 1);
    EXPECT_NE(f.asker.questions[0].indexOf(QStringLiteral("JPG & TIFF Option")), -1);
    EXPECT_NE(readText(f.settings).find("DEPTH = 16"), std::string::npos);
}

TEST(TiffDepth, TheBatchDialogStartsFromTheMainWindowsChoice)
{
    MainWindowFixture f;
    const auto folder = f.dir / "pics";
    std::filesystem::create_directory(folder);
    writeJpeg(folder / "a.jpg", 32, 24, Qt::darkGreen);
    TFmain& w = f.open();
    f.refreshFrom(folder);
    w.ImageMView1->SelectAll();
    w.TIFF_UNCOMPRESSED->setCurrentIndex(10);
    w.ck_Tiff16Bit->setChecked(true);
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* pros = qobject_cast<Tpros*>(QApplication::activeModalWidget());
        if (!pros)
            return;
        opened = true;
        EXPECT_TRUE(pros->ck_Tiff16Bit->isChecked());
        // A TIFF option: usable once TIFF is the chosen output.
        EXPECT_FALSE(pros->ck_Tiff16Bit->isEnabled());
        pros->spSkinCheckRadioBox2->setChecked(true);
        EXPECT_TRUE(pros->ck_Tiff16Bit->isEnabled());
        EXPECT_EQ(pros->batchOptions().tiffDepth, 16);
        // Beside the list, on its row.
        EXPECT_EQ(pros->ck_Tiff16Bit->parentWidget(), pros->TIFF_UNCOMPRESSED->parentWidget());
        expectGreyedWhereSixteenBitsCannotGo(*pros->TIFF_UNCOMPRESSED, *pros->ck_Tiff16Bit);
        pros->ck_Tiff16Bit->setChecked(false);
        EXPECT_EQ(pros->batchOptions().tiffDepth, 8);
        saveScreenshotIfAsked(*pros, "PELMORA_BATCH_SCREENSHOT", [&] {
            pros->TIFF_UNCOMPRESSED->setCurrentIndex(5);
            pros->ck_Tiff16Bit->setChecked(true);
        });
        pros->spSkinButton2->click();
    });
    w.JPG1Click();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(w.ck_Tiff16Bit->isChecked()); // the dialog's edits do not flow back
}

} // namespace
