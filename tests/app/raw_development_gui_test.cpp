// The development choices in the viewer's RAW panel and the batch dialog: what they make of the
// picture, the settings file and the run's options.
#include "tests/app/gui_test_support.h"
#include "tests/app/modal_viewer.h"
#include "tests/app/notice_asker.h"

#include "app/batch_dialog.h"
#include "app/main_window.h"
#include "app/raw_development_box.h"
#include "app/thumbnail_grid.h"
#include "app/viewer_image_view.h"
#include "app/viewer_window.h"
#include "convert/raw_settings_file.h"
#include "tests/support/dng_builder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

// Chooses in the box as a user does: by the item's text and the fields.
void choose(RawDevelopmentBox& box, const char* list, const QString& text)
{
    // A fatal assertion in this helper returns from the helper only, so the calling test runs on
    // and is marked as failed.
    auto* combo = box.findChild<QComboBox*>(QString::fromLatin1(list));
    ASSERT_NE(combo, nullptr) << list;
    // findText gives -1 for a text the list lacks; stopping there keeps setCurrentIndex(-1) from
    // silently clearing the list's choice.
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << list << " has no " << text.toStdString();
    combo->setCurrentIndex(index);
}

// Sets by hand the same values that everything() builds in code. The two must change together,
// since the tests compare what the box yields with that value.
void chooseEverything(RawDevelopmentBox& box)
{
    choose(box, "RawDemosaic", QStringLiteral("AHD"));
    choose(box, "RawHighlights", QStringLiteral("Blend"));
    choose(box, "RawNoise", QStringLiteral("Medium"));
    choose(box, "RawFbdd", QStringLiteral("Light"));
    box.findChild<QDoubleSpinBox*>(QStringLiteral("RawExposure"))->setValue(-0.5);
    box.findChild<QCheckBox*>(QStringLiteral("RawLight"))->setChecked(true);
    box.findChild<QSpinBox*>(QStringLiteral("RawKelvin"))->setValue(3200);
    box.findChild<QDoubleSpinBox*>(QStringLiteral("RawTint"))->setValue(1.1);
    choose(box, "RawTone", QStringLiteral("Accurate (sRGB)"));
}

// The expected value for chooseEverything(): the list entry "Medium" stands for a denoise of 250
// and "Light" for an fbdd of 1.
pelmora::RawDevelopment everything()
{
    pelmora::RawDevelopment d;
    d.demosaic = pelmora::RawDemosaic::Ahd;
    d.highlights = pelmora::RawHighlights::Blend;
    d.denoise = 250;
    d.fbdd = 1;
    d.exposure = -0.5;
    d.temperature = pelmora::RawWhiteTemperature {3200, 1.1};
    d.tone = pelmora::RawTone::Accurate;
    return d;
}

// A main window on a folder with one DNG; the viewer opens on it.
struct RawViewer {
    // The DNG is on disk before the window opens and the grid is filled, so the refresh finds it.
    RawViewer()
    {
        photos = f.dir / "photos";
        std::filesystem::create_directory(photos);
        writeDng(photos / "shot.dng", standardScene(96, 64));
        f.open();
        f.refreshFrom(photos);
    }

    // Selecting all picks the folder's single DNG. The callback runs while the modal viewer is
    // open, and the result tells the test whether it got that far.
    bool withViewer(const std::function<void(TFView&)>& inside)
    {
        f.window().ImageMView1->SelectAll();
        return withModalViewer(f.window(), inside);
    }

    MainWindowFixture f;
    NoticeAsker asker;
    std::filesystem::path photos;
};

TEST(RawDevelopmentGui, ViewerAppliesSavesAndReopensTheChoices)
{
    RawViewer v;
    // An ASSERT inside the callback leaves only the callback; the test itself goes on after
    // withViewer returns.
    const bool shown = v.withViewer([&](TFView& view) {
        auto* box = view.findChild<RawDevelopmentBox*>(QStringLiteral("RawDevelopment"));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->choice().Empty()) << "a file without settings opens as before";
        // Kept from before the choices are applied, so the later comparison can show that the
        // pixels changed and not just the parameters.
        const QImage before = view.ImageView1->image();
        chooseEverything(*box);
        EXPECT_EQ(box->choice(), everything());
        view.spSkinButton3->click();
        // The click returns while the viewer may still be developing; reading the parameters or
        // the picture earlier could catch the old state.
        ASSERT_TRUE(waitFor([&] { return !view.isBusy(); }));
        const auto& p = view.session().Params();
        // The session keeps these choices as lower-case words where RawDevelopment has
        // enumerators, so this also checks the translation between them.
        EXPECT_EQ(p.RAW_DEMOSAIC, "ahd");
        EXPECT_EQ(p.RAW_HIGHLIGHTS, "blend");
        EXPECT_EQ(p.RAW_DENOISE, 250);
        EXPECT_EQ(p.RAW_FBDD, 1);
        // Exact comparison works because -0.5 has an exact binary form.
        EXPECT_EQ(p.RAW_EXPOSURE, -0.5);
        EXPECT_EQ(p.RAW_WBTEMPERATURE, 3200);
        EXPECT_EQ(p.RAW_TONE, "accurate");
        EXPECT_NE(view.ImageView1->image(), before);
        // The check of the settings file after the viewer closes depends on this click.
        view.spSkinButton4->click();
        if (const char* shots = std::getenv("PELMORA_SCREENSHOTS")) {
            QApplication::processEvents();
            view.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/viewer_raw.png"));
        }
    });
    // Without this, a viewer that never opened would skip every check in the callback unnoticed.
    ASSERT_TRUE(shown);
    EXPECT_EQ(pelmora::ReadRawSettings(v.photos / "shot.dng").development, everything());

    // Opened again, the panel shows what the file holds.
    const bool again = v.withViewer([&](TFView& view) {
        auto* box = view.findChild<RawDevelopmentBox*>(QStringLiteral("RawDevelopment"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->choice(), everything());
        // Nothing was clicked in this second visit, so the saved choices must reach the session as
        // the file opens, not only the panel.
        EXPECT_EQ(view.session().Params().RAW_TONE, "accurate");
    });
    EXPECT_TRUE(again);
}

TEST(RawDevelopmentGui, BatchDialogHandsTheChoicesToTheRun)
{
    MainWindowFixture f;
    const auto folder = f.dir / "pics";
    std::filesystem::create_directories(folder);
    writeDng(folder / "shot.dng", standardScene(96, 64));
    TFmain& w = f.open();
    f.refreshFrom(folder);
    w.ImageMView1->SelectAll();
    // Built directly on the grid and never executed modally, so the test can read its options line
    // by line. No batch is run here.
    Tpros pros(w.ImageMView1, &w);
    auto* box = pros.findChild<RawDevelopmentBox*>(QStringLiteral("RawDevelopment"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(pros.batchOptions().raw.Empty());
    chooseEverything(*box);
    EXPECT_EQ(pros.batchOptions().raw, everything());
    if (const char* shots = std::getenv("PELMORA_SCREENSHOTS")) {
        // The dialog is shown only for the picture; the checks above work on it hidden.
        pros.show();
        QApplication::processEvents();
        pros.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/batch_raw.png"));
    }
}

} // namespace
