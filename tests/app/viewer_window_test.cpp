/*
 * Works the viewer through its widgets and checks the picture, the files written and the messages
 * shown. ViewerFixture makes a folder with a DNG and a TIFF and a main window listing it; a test
 * then runs the viewer modally through withViewer() or opens it directly with OpenViewer. Picture
 * work may still be going on when a click returns, so waitIdle() comes before the result is read.
 * Save dialogs are answered from a timer that has to be armed before the click that opens them.
 * Questions take their answers from the fixture's asker, which are likewise set beforehand.
 */
#include "tests/app/gui_test_support.h"
#include "tests/app/modal_viewer.h"
#include "tests/app/notice_asker.h"

#include "app/raw_development_box.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "app/viewer_image_view.h"
#include "app/viewer_window.h"
#include "convert/raw_settings_file.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/dng_builder.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace pelmora::test;

namespace {

// fromStdString() reads UTF-8, so this holds for paths whose narrow form is UTF-8.
QString qpath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// A main window whose grid lists one folder holding a DNG shot and a TIFF picture.
struct ViewerFixture {
    ViewerFixture()
    {
        // The members are constructed before this body runs, so the directory in `f` and the
        // `design` written below are ready although `design` is declared further down.
        photos = f.dir / "photos";
        std::filesystem::create_directory(photos);
        writeDng(photos / "shot.dng", design);
        const auto rgb = renderScene(standardScene(), 48, 32);
        const std::vector<uint8_t> tiff = buildRgbTiff(rgb, 48, 32);
        // Passing both iterators gives the string its length, so zero bytes inside the TIFF are
        // kept.
        writeText(photos / "plain.tif", std::string(tiff.begin(), tiff.end()));
        f.open();
        // The grid is filled here, once. A test that adds pictures later must refresh again if the
        // grid is to list them; the rows are then in name order, plain.tif at 0 and shot.dng at 1.
        f.refreshFrom(photos);
    }

    // Opens the viewer with the grid's command and runs `inside` while it is shown modally.
    // Answers whether the viewer appeared.
    bool withViewer(const std::function<void(TFView&)>& inside)
    {
        return withModalViewer(f.window(), inside);
    }

    // Select all makes the last entry, shot.dng, the current image.
    void selectShot() { f.window().ImageMView1->SelectAll(); }

    MainWindowFixture f;
    NoticeAsker asker;
    // The 96 x 64 scene behind shot.dng. Tests pass it to greyCentre() to find the grey patch, so
    // it has to match the file on disk.
    pelmora::test::DngSpec design = standardScene(96, 64);
    std::filesystem::path photos;
};

bool waitIdle(TFView& view)
{
    // Gives false if the viewer is still busy when waitFor() gives up, so callers assert on it
    // before they read the image.
    return waitFor([&] { return !view.isBusy(); });
}

void click(QPushButton* button)
{
    ASSERT_NE(button, nullptr);
    // QAbstractButton::click() does nothing on a disabled button. A test that needs the click to
    // count has to check its effect.
    button->click();
}

// Answers the next save dialog with `name` (or cancels it when empty) and remembers its setup.
struct SaveDialogAnswer {
    QString title;
    QStringList filters;
    QString suffix;
    bool seen = false;
    bool accepted = false;

    void arm(const QString& name)
    {
        // A zero timer fires as soon as an event loop runs, which is the dialog's own loop once
        // the click has opened it. The callback holds `this`, so the object must stay alive until
        // the dialog has been answered.
        QTimer::singleShot(0, [this, name] { answer(name); });
    }
    void answer(const QString& name)
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // The dialog is not up yet, or another modal window is in front: look again in 20 ms.
            // This goes on until a file dialog appears.
            QTimer::singleShot(20, [this, name] { answer(name); });
            return;
        }
        // Set before the dialog closes, so it says only that the dialog came up. Tests combine it
        // with !isBusy() to know that the saving is over too.
        seen = true;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the name field, as a person would.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The name is that of the line edit in Qt's own file dialog; a native dialog would have no
        // such child.
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        // QFileDialog makes accept() protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
        // The file dialog may refuse a name and stay open. It is then rejected, because its modal
        // loop would otherwise never end.
        accepted = !dialog->isVisible();
        if (!accepted)
            dialog->reject();
    }
};

std::string tool(const std::string& command)
{
    // Warnings on the error stream are dropped, so the output can be compared exactly.
    return runCommand(command + " 2>/dev/null");
}

TEST(Viewer, OpensTheCurrentImageWithCameraBalanceWhenThereIsNoSettingsFile)
{
    ViewerFixture v;
    ThumbnailGrid& grid = *v.f.window().ImageMView1;
    ASSERT_EQ(grid.ImageCount(), 2) << "rawlib.so must list the DNG";
    v.selectShot();
    ASSERT_EQ(grid.GetImageFileName(grid.CurrentImage()), qpath(v.photos / "shot.dng"));
    const bool shown = v.withViewer([&](TFView& view) {
        EXPECT_EQ(view.windowTitle(), qpath(v.photos / "shot.dng"));
        // Without a settings file the third radio button is on, which corresponds to camera
        // balance set and automatic balance clear in the session's parameters.
        EXPECT_TRUE(view.raw_wb3->isChecked());
        EXPECT_DOUBLE_EQ(view.Ne_bright->value(), 1.0);
        const auto& p = view.session().Params();
        EXPECT_FALSE(p.RAW_USEAUTOWB);
        EXPECT_TRUE(p.RAW_USECAMERAWB);
        EXPECT_DOUBLE_EQ(p.RAW_BRIGHT, 1.0);
        EXPECT_TRUE(view.ckAutofit->isChecked());
        // The zoom control is locked while the picture is fitted to the window.
        EXPECT_FALSE(view.ImageZoom->isEnabled());
        EXPECT_EQ(view.ImageView1->image().size(), QSize(96, 64));
        EXPECT_GT(view.ListView1->topLevelItemCount(), 3);
        EXPECT_TRUE(
            QGuiApplication::primaryScreen()->availableGeometry().contains(view.geometry()));
        // Camera balance renders the grey patch neutral.
        const auto [gx, gy] = greyCentre(v.design);
        // The image has the size of the design, so the patch's coordinates apply without scaling.
        const QColor grey = view.ImageView1->image().pixelColor(gx, gy);
        EXPECT_NEAR(grey.red(), grey.blue(), 6);
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(v.asker.errors.isEmpty()) << v.asker.errors.join(";").toStdString();
    EXPECT_TRUE(v.f.window().findChildren<TFView*>().isEmpty()); // destroyed after its run
}

TEST(Viewer, SettingsFileSetsTheRadioBoxesAndALimitedBrightness)
{
    struct Case {
        std::string text;
        QString checked;
        bool autoWB;
        bool cameraWB;
        double bright;
    };
    // In the first case awb wins over dwb, and 0.5 is raised to the lower limit 1.0. In the second
    // dwb wins over cwb, and 250 is cut to the upper limit 100. In the third only cwb is given,
    // and 1.5 lies within the limits and stays.
    const Case cases[] = {
        {"[RAW Option]\ndwb=yes\nawb=yes\ncwb=no\nbright=0.5\n", "raw_wb2", true, false, 1.0},
        {"[RAW Option]\ndwb=yes\nawb=no\ncwb=Yes\nbright=250\n", "raw_wb1", false, false, 100.0},
        {"[RAW Option]\ncwb=yes\nbright=1.5\n", "raw_wb3", false, true, 1.5},
    };
    for (const Case& c : cases) {
        ViewerFixture v;
        // The settings file stands beside the picture under the same base name. It is written
        // before the viewer opens, since the viewer takes its starting values from it.
        writeText(v.photos / "shot.pmz", c.text);
        v.selectShot();
        const bool shown = v.withViewer([&](TFView& view) {
            EXPECT_TRUE(view.findChild<QRadioButton*>(c.checked)->isChecked()) << c.text;
            EXPECT_DOUBLE_EQ(view.Ne_bright->value(), c.bright);
            EXPECT_EQ(view.session().Params().RAW_USEAUTOWB, c.autoWB) << c.text;
            EXPECT_EQ(view.session().Params().RAW_USECAMERAWB, c.cameraWB) << c.text;
            EXPECT_DOUBLE_EQ(view.session().Params().RAW_BRIGHT, c.bright);
        });
        EXPECT_TRUE(shown) << c.text;
    }
}

TEST(Viewer, RefusesWithoutSelectionAndOnABadBrightness)
{
    ViewerFixture v;
    // With nothing selected the command shows a message and opens no viewer, so the empty callback
    // never runs.
    v.f.window().ImageMView1->Deselect();
    EXPECT_FALSE(v.withViewer([](TFView&) {}));
    EXPECT_EQ(v.asker.messages, QStringList {QStringLiteral("이미지를 먼저 선택하세요!")});

    // A brightness that is not a number stops the viewer from opening and gives one error that
    // contains the word "bright"; it is not replaced by a default.
    writeText(v.photos / "shot.pmz", "[RAW Option]\nbright=bright\n");
    v.selectShot();
    EXPECT_FALSE(v.withViewer([](TFView&) {}));
    ASSERT_EQ(v.asker.errors.size(), 1);
    EXPECT_TRUE(v.asker.errors[0].contains(QStringLiteral("bright")));
    // The failed opening must not leave a wait cursor behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A viewer on the TIFF picture, opened the way the command does but without its modal run.
struct OpenViewer {
    explicit OpenViewer(ViewerFixture& v, const std::string& name = "plain.tif")
    {
        // The host and the file are set before the window is shown and loaded. EXPECT is used
        // below because a fatal ASSERT contains a return statement that a constructor does not
        // allow.
        view.setHost(Fmain->viewerHost());
        view.setFile(qpath(v.photos / name));
        view.show();
        EXPECT_TRUE(view.loadBlocking());
    }
    // Built from the global Fmain before the constructor body runs, so the ViewerFixture with its
    // open window must exist first. Declared after the fixture in each test, the viewer is also
    // destroyed before it.
    TFView view {Fmain};
};

TEST(Viewer, TwoCorrectionsThenUndoTwiceRevertOnlyTheSecond)
{
    ViewerFixture v;
    OpenViewer o(v);
    TFView& view = o.view;
    // QImage shares its pixels until one side changes, so this copy keeps the loaded picture
    // whatever the viewer does later.
    const QImage loaded = view.ImageView1->image();
    view.bar_Contrast->setValue(60);
    EXPECT_EQ(view.Label2->text(), QStringLiteral("Contrast ( 60 )"));
    click(view.spSkinButton2);
    // A small picture may be finished before this line runs, so either being busy or showing a
    // changed image proves that the click started the correction.
    EXPECT_TRUE(view.isBusy() || view.ImageView1->image() != loaded);
    ASSERT_TRUE(waitIdle(view));
    const QImage first = view.ImageView1->image();
    EXPECT_NE(first, loaded);
    view.in_Gamma->setValue(2.2);
    click(view.spSkinButton6);
    ASSERT_TRUE(waitIdle(view));
    EXPECT_NE(view.ImageView1->image(), first);
    click(view.bt_Undo);
    ASSERT_TRUE(waitIdle(view));
    EXPECT_EQ(view.ImageView1->image(), first);
    // Undo goes back one step only. This second click leaves the contrast correction in place and
    // does not return to the loaded picture.
    click(view.bt_Undo);
    ASSERT_TRUE(waitIdle(view));
    EXPECT_EQ(view.ImageView1->image(), first);

    click(view.bt_RotateLeft);
    ASSERT_TRUE(waitIdle(view));
    // The 48 x 32 picture has turned on its side.
    EXPECT_EQ(view.ImageView1->image().size(), QSize(32, 48));
    EXPECT_EQ(view.spSkinGauge1->value(), 100);
}

TEST(Viewer, ZoomFitAndBackground)
{
    ViewerFixture v;
    OpenViewer o(v);
    TFView& view = o.view;
    // click() toggles the box, so this relies on it being clear in a viewer opened by OpenViewer;
    // in the modal run it starts ticked.
    view.ckAutofit->click();
    EXPECT_TRUE(view.ImageView1->fit());
    EXPECT_FALSE(view.ImageZoom->isEnabled());
    // The fitted zoom can be a fraction, and the control shows it cut to a whole percentage.
    EXPECT_EQ(view.ImageZoom->value(), static_cast<int>(view.ImageView1->zoom()));
    // Showing 100 % also ends the fit: the box is cleared and the zoom control can be used again.
    click(view.bt_Size);
    EXPECT_FALSE(view.ckAutofit->isChecked());
    EXPECT_TRUE(view.ImageZoom->isEnabled());
    EXPECT_EQ(view.ImageView1->zoom(), 100);
    EXPECT_EQ(view.Label3->text(), QStringLiteral("Zoom ( 100% )"));
    view.ImageZoom->setValue(250);
    EXPECT_EQ(view.ImageView1->zoom(), 250);
    EXPECT_EQ(view.Label3->text(), QStringLiteral("Zoom ( 250% )"));
    view.ColorCombo->setCurrentIndex(view.ColorCombo->findText(QStringLiteral("White")));
    EXPECT_EQ(view.ImageView1->background(), QColor(Qt::white));
}

// A logo whose right half is transparent over a hidden red shows the chosen background there.
TEST(Viewer, TransparentPixelsShowTheBackground)
{
    ViewerFixture v;
    // The picture is 64 x 48 with four channels, and the transparent half begins at column 32.
    writePng(v.photos / "logo.png", 64, 48, 4, blueLogoOverHiddenRed(64, 48, 32), {});
    OpenViewer o(v, "logo.png");
    TFView& view = o.view;
    click(view.bt_Size); // 100 %, centred in the view
    // Two colours are tried so that a fixed background cannot pass by chance.
    for (const char* colour : {"White", "Teal"}) {
        view.ColorCombo->setCurrentIndex(view.ColorCombo->findText(QString::fromLatin1(colour)));
        const QImage shown = view.ImageView1->viewport()->grab().toImage();
        const QPoint centre = shown.rect().center();
        // With the picture centred, 16 pixels right of the middle is about column 48, inside the
        // transparent half, and 16 pixels left is about column 16, inside the blue one. Both are
        // far enough from the edge at 32 for rounding not to matter.
        EXPECT_EQ(shown.pixelColor(centre + QPoint(16, 0)), view.ImageView1->background())
            << colour;
        EXPECT_EQ(shown.pixelColor(centre - QPoint(16, 0)), QColor(Qt::blue)) << colour;
    }
}

TEST(Viewer, SaveAsUsesTheMainWindowsOptionsAndRefreshesTheGrid)
{
    ViewerFixture v;
    TFmain& w = v.f.window();
    // These options belong to the main window; the viewer has no copies of its own here, so the
    // saved files show whether it asked for them.
    w.JpgQuality->setValue(40);
    w.OHCodes->setChecked(false);
    w.TIFF_UNCOMPRESSED->setCurrentIndex(9); // ZIP
    const char* fields[] = {"(c) Lee", "이작가", "Title", "Subject", "a;b", "Comment"};
    for (size_t i = 0; i < 6; ++i)
        w.EXIF_[i]->setText(QString::fromUtf8(fields[i]));
    OpenViewer o(v);
    TFView& view = o.view;

    SaveDialogAnswer jpegAnswer;
    // No suffix is typed, yet the file must arrive as saved.jpg, and as saved.tif in the second
    // round.
    jpegAnswer.arm(qpath(v.photos / "saved"));
    click(view.BtSave);
    // Both conditions are needed: the dialog is seen before the file is written, and the viewer
    // may be idle before the dialog has come up.
    ASSERT_TRUE(waitFor([&] { return jpegAnswer.seen && !view.isBusy(); }));
    EXPECT_TRUE(jpegAnswer.accepted);
    EXPECT_EQ(jpegAnswer.title, QStringLiteral("Save as JPG file"));
    EXPECT_EQ(jpegAnswer.filters, QStringList {QStringLiteral("JPG files (*.jpg)")});
    ASSERT_TRUE(std::filesystem::exists(v.photos / "saved.jpg"));

    view.spSkinCheckRadioBox2->setChecked(true);
    SaveDialogAnswer tiffAnswer;
    tiffAnswer.arm(qpath(v.photos / "saved"));
    click(view.BtSave);
    ASSERT_TRUE(waitFor([&] { return tiffAnswer.seen && !view.isBusy(); }));
    EXPECT_TRUE(tiffAnswer.accepted);
    // The title is the same for both formats; only the filter tells them apart.
    EXPECT_EQ(tiffAnswer.title, QStringLiteral("Save as JPG file"));
    EXPECT_EQ(tiffAnswer.filters, QStringList {QStringLiteral("TIFF files (*.tif)")});
    ASSERT_TRUE(std::filesystem::exists(v.photos / "saved.tif"));
    EXPECT_TRUE(v.asker.errors.isEmpty()) << v.asker.errors.join(";").toStdString();
    // The grid was read again and lists the new files.
    EXPECT_EQ(w.ImageMView1->ImageCount(), 4);
    // Saving does not move the viewer over to the new file.
    EXPECT_EQ(view.file(), qpath(v.photos / "plain.tif"));

    const std::string jpg = shellQuote((v.photos / "saved.jpg").string());
    const std::string tif = shellQuote((v.photos / "saved.tif").string());
    // The outside tools are optional. Without them the test still checks the dialogs, the files
    // and the grid but not the contents. The values looked for are the main window's quality 40
    // and its ZIP choice.
    if (haveProgram("identify")) {
        EXPECT_EQ(tool("identify -format %Q " + jpg), "40");
        EXPECT_EQ(tool("identify -format %C " + tif), "Zip");
    }
    if (haveProgram("exiftool")) {
        EXPECT_EQ(tool("exiftool -s3 -Copyright " + jpg), "(c) Lee\n");
        EXPECT_EQ(tool("exiftool -s3 -charset utf8 -XPAuthor " + tif), "이작가\n");
        EXPECT_EQ(tool("exiftool -s3 -Software " + jpg), "Pelmora v1.1 - RAW image file convert\n");
    }
}

TEST(Viewer, DroppedExifStaysDroppedAfterACancelledSave)
{
    ViewerFixture v;
    v.f.window().EXIF_[0]->setText(QStringLiteral("(c) Park"));
    OpenViewer o(v, "shot.dng");
    TFView& view = o.view;
    // The shot starts with a camera make; without that, the empty value checked later would prove
    // nothing.
    ASSERT_EQ(view.session().Params().EXIF_MAKE, "Pelmora");
    view.RbExif->setChecked(true);
    SaveDialogAnswer cancel;
    // An empty name makes the answer cancel the dialog.
    cancel.arm(QString());
    click(view.BtSave);
    ASSERT_TRUE(waitFor([&] { return cancel.seen && !view.isBusy(); }));
    // The EXIF data is dropped from the session even though nothing was saved.
    EXPECT_TRUE(view.session().Params().EXIF_MAKE.empty());

    // Clearing the box again does not bring the dropped data back, so the file saved next must
    // have no make, model or date.
    view.RbExif->setChecked(false);
    SaveDialogAnswer save;
    save.arm(qpath(v.photos / "kept.jpg"));
    click(view.BtSave);
    ASSERT_TRUE(waitFor([&] { return save.seen && !view.isBusy(); }));
    EXPECT_TRUE(save.accepted);
    const std::string out = shellQuote((v.photos / "kept.jpg").string());
    ASSERT_TRUE(std::filesystem::exists(v.photos / "kept.jpg"));
    if (haveProgram("exiftool")) {
        EXPECT_EQ(tool("exiftool -s3 -Make -Model -DateTimeOriginal " + out), "");
        EXPECT_EQ(tool("exiftool -s3 -Copyright " + out), "(c) Park\n");
    }
}

// Answers the save dialog each time it is shown, in turn: a name is typed and accepted, an
// empty one cancels. Remembers what the name field held when the dialog came up.
struct SaveDialogSequence {
    // Taken from the front, one for each dialog. The list must hold at least one name when armed,
    // and an empty list afterwards means that the last dialog has been reached.
    QStringList names;
    QStringList proposed;

    void arm()
    {
        // As with SaveDialogAnswer, the timer holds `this`, so the object has to outlive the
        // sequence.
        QTimer::singleShot(0, [this] { next(); });
    }
    void next()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The visibility test keeps a name from being spent on a dialog that has been closed and
        // not yet shown again.
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(20, [this] { next(); });
            return;
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Read before the field is overwritten, so it is the viewer's own proposal.
        proposed.append(edit->text());
        const QString name = names.takeFirst();
        if (name.isEmpty()) {
            dialog->reject();
        } else {
            edit->setText(name);
            static_cast<QDialog*>(dialog)->accept();
        }
        // More names mean that the dialog is expected again, for example after a question answered
        // with No. The next look comes 50 ms later and repeats until it is visible.
        if (!names.isEmpty())
            QTimer::singleShot(50, [this] { next(); });
    }
};

std::string fileText(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as they are for the comparison. A file that cannot be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The dialog proposes NAME_Pm.jpg; an existing file, the viewed picture above all, is replaced
// only after a question whose default is No, and No brings the dialog back.
TEST(Viewer, SaveAsProposesANewNameAndAsksBeforeReplacing)
{
    ViewerFixture v;
    OpenViewer o(v);
    TFView& view = o.view;
    const std::string original = fileText(v.photos / "plain.tif");

    SaveDialogSequence keep;
    // The first name is the viewed picture itself. The question gets No, the dialog returns, and
    // the empty second name cancels it.
    keep.names = {qpath(v.photos / "plain.tif"), QString()};
    v.asker.answers = {false};
    keep.arm();
    click(view.BtSave);
    ASSERT_TRUE(waitFor([&] { return keep.names.isEmpty() && !view.isBusy(); }));
    ASSERT_EQ(keep.proposed.size(), 2);
    EXPECT_EQ(keep.proposed[0], QStringLiteral("plain_Pm.jpg"));
    // The dialog comes back with the refused name, without its folder, and not with the first
    // proposal.
    EXPECT_EQ(keep.proposed[1], QStringLiteral("plain.tif"));
    ASSERT_EQ(v.asker.questions.size(), 1);
    EXPECT_TRUE(v.asker.questions[0].contains(QStringLiteral("지금 보고 있는 원본 파일")))
        << v.asker.questions[0].toStdString();
    EXPECT_EQ(v.asker.cautious, 1);
    // Comparing the whole file shows that the refused save never touched it.
    EXPECT_EQ(fileText(v.photos / "plain.tif"), original);

    // The text "old" is no picture, so an image of 48 x 32 read from this file later proves that
    // it was replaced.
    writeText(v.photos / "other.jpg", "old");
    SaveDialogSequence replace;
    replace.names = {qpath(v.photos / "other.jpg")};
    v.asker.answers = {true};
    replace.arm();
    click(view.BtSave);
    ASSERT_TRUE(waitFor([&] { return replace.names.isEmpty() && !view.isBusy(); }));
    ASSERT_EQ(v.asker.questions.size(), 2);
    EXPECT_EQ(v.asker.questions[1],
        QStringLiteral("Save as JPG file|'other.jpg' 파일이 이미 있습니다.\n바꾸시겠습니까?"));
    EXPECT_TRUE(QImage(qpath(v.photos / "other.jpg")).size() == QSize(48, 32));

    SaveDialogSequence fresh;
    fresh.names = {qpath(v.photos / "fresh.jpg")};
    fresh.arm();
    click(view.BtSave);
    ASSERT_TRUE(waitFor([&] { return fresh.names.isEmpty() && !view.isBusy(); }));
    // Still the two questions from before.
    EXPECT_EQ(v.asker.questions.size(), 2) << "a new file needs no question";
    EXPECT_TRUE(std::filesystem::exists(v.photos / "fresh.jpg"));
}

TEST(Viewer, AFailedSaveIsReportedAndTheViewerCarriesOn)
{
    ViewerFixture v;
    OpenViewer o(v);
    TFView& view = o.view;
    SaveDialogAnswer answer;
    // The folder does not exist, so the save cannot succeed.
    answer.arm(qpath(v.photos / "no such folder" / "x.jpg"));
    click(view.BtSave);
    ASSERT_TRUE(waitFor([&] { return answer.seen && !view.isBusy(); }));
    ASSERT_EQ(v.asker.errors.size(), 1);
    EXPECT_FALSE(v.asker.errors[0].isEmpty());
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.BtSave->isEnabled());
    // A failed save must not leave the viewer locked: another correction still starts and
    // finishes.
    click(view.bt_Gray);
    EXPECT_TRUE(waitIdle(view));
}

TEST(Viewer, RawApplyDevelopsTheViewersFileAgain)
{
    ViewerFixture v;
    OpenViewer o(v, "shot.dng");
    TFView& view = o.view;
    const auto [gx, gy] = greyCentre(v.design);
    // The camera-balanced patch is the baseline for the brightness check at the end.
    const QColor camera = view.ImageView1->image().pixelColor(gx, gy);
    // The picture is made grey first. Colour can return only if the RAW button develops the file
    // again and does not work on the picture shown.
    click(view.bt_Gray);
    ASSERT_TRUE(waitIdle(view));

    view.raw_wb1->setChecked(true);
    click(view.spSkinButton3);
    ASSERT_TRUE(waitIdle(view));
    const QColor daylight = view.ImageView1->image().pixelColor(gx, gy);
    EXPECT_GT(daylight.red(), daylight.blue() + 15); // colour is back, with the shot's warm light
    EXPECT_FALSE(view.session().Params().RAW_USECAMERAWB);

    view.raw_wb2->setChecked(true);
    // At 1.5 the patch must be clearly brighter than the baseline, by more than 10 levels of
    // green, which shows that the brightness reached the development and not just the parameters.
    view.Ne_bright->setValue(1.5);
    click(view.spSkinButton3);
    ASSERT_TRUE(waitIdle(view));
    EXPECT_TRUE(view.session().Params().RAW_USEAUTOWB);
    EXPECT_FALSE(view.session().Params().RAW_USECAMERAWB);
    EXPECT_DOUBLE_EQ(view.session().Params().RAW_BRIGHT, 1.5);
    EXPECT_GT(view.ImageView1->image().pixelColor(gx, gy).green(), camera.green() + 10);
    EXPECT_TRUE(v.asker.errors.isEmpty());
}

TEST(Viewer, RawSaveWritesTheSettingsFileAndSaysSo)
{
    ViewerFixture v;
    OpenViewer o(v, "shot.dng");
    TFView& view = o.view;
    view.raw_wb2->setChecked(true);
    view.Ne_bright->setValue(2.5);
    // There is no wait here: the file and the notice are expected as soon as the click returns.
    click(view.spSkinButton4);
    const auto pmz = v.photos / "shot.pmz";
    // The reader is given the picture's path and finds the settings beside it, so this also checks
    // that the viewer wrote them under the right name.
    const pelmora::RawSettings read = pelmora::ReadRawSettings(v.photos / "shot.dng");
    EXPECT_EQ(read.whiteBalance(), pelmora::RawWhiteBalance::Automatic);
    EXPECT_DOUBLE_EQ(read.bright, 2.5);
    ASSERT_EQ(v.asker.notices.size(), 1);
    EXPECT_EQ(v.asker.notices[0],
        QStringLiteral("RAW 설정 파일 저장|'") + qpath(v.photos / "shot.dng")
            + QStringLiteral("' 파일의 RAW 설정 파일을 생성하였습니다.\n\nRAW 설정 파일은 '")
            + qpath(pmz) + QStringLiteral("' 입니다."));
    EXPECT_EQ(v.asker.icons[0], QMessageBox::NoIcon);
    // The grid shows the new settings file's badge without being read again.
    ThumbnailGrid& grid = *v.f.window().ImageMView1;
    // Row 1 is shot.dng, after plain.tif.
    EXPECT_TRUE(grid.model()->index(1, 0).data(ThumbnailModel::RawSettingsRole).toBool());
}

// A settings file written in the viewer shows in the grid at once: the badge, and a thumbnail
// developed with the new settings. The old picture stays in the box until the new one is made.
TEST(Viewer, RawSaveRedrawsTheThumbnailWithTheNewDevelopment)
{
    ViewerFixture v;
    // The thumbnails must be finished before one can serve as the "before" picture.
    v.f.showAndLoad();
    ThumbnailGrid& grid = *v.f.window().ImageMView1;
    ThumbnailModel& model = *grid.thumbnailModel();
    const int row = model.rowOfPath(qpath(v.photos / "shot.dng"));
    ASSERT_GE(row, 0);
    ASSERT_NE(model.thumbnail(row), nullptr);
    // A copy, since the model replaces its picture later and the pointer should not be kept across
    // that.
    const QImage before = *model.thumbnail(row);
    // The grey patch, where the camera's own balance is neutral and daylight leaves a cast.
    const auto [gx, gy] = greyCentre(v.design);
    // Scales the patch from the design to the image at hand: in a thumbnail 48 pixels wide, column
    // 40 of a 96-pixel design is read at column 20.
    auto greyOf = [&](const QImage& image) {
        return image.pixelColor(
            gx * image.width() / v.design.width, gy * image.height() / v.design.height);
    };
    const QColor neutral = greyOf(before);
    // If the thumbnail were not neutral to begin with, the warm cast looked for below would say
    // nothing about the new settings.
    ASSERT_LT(std::abs(neutral.red() - neutral.blue()), 12) << neutral.name().toStdString();

    {
        OpenViewer o(v, "shot.dng");
        o.view.raw_wb1->setChecked(true);
        click(o.view.spSkinButton4);
        EXPECT_TRUE(model.index(row).data(ThumbnailModel::RawSettingsRole).toBool());
        // Read before the event loop runs again, so this is the moment between the save and the
        // new thumbnail.
        const QImage* meanwhile = model.thumbnail(row);
        ASSERT_NE(meanwhile, nullptr) << "the box went empty while the picture is made again";
    }
    // No pending work alone is not enough: the picture must also exist and differ from the old
    // one. The pointer is fetched anew on each try because the model may have exchanged it.
    ASSERT_TRUE(waitFor([&] {
        const QImage* now = model.thumbnail(row);
        return model.pendingCount() == 0 && now != nullptr && *now != before;
    }));
    const QColor developed = greyOf(*model.thumbnail(row));
    EXPECT_GT(developed.red(), developed.blue() + 15) << developed.name().toStdString();
    // And the grid paints it, badge and all.
    grid.viewport()->update();
    const QRect cell = grid.visualRect(model.index(row));
    ASSERT_TRUE(waitFor([&] {
        const QImage shown = grid.viewport()->grab().toImage();
        // The cell is in logical coordinates and the grabbed image in device pixels, hence the
        // factor. White would be the bare background, and a red excess over 15 is the daylight
        // cast of the new development.
        const QColor centre = shown.pixelColor(cell.center() * shown.devicePixelRatio());
        return centre != QColor(Qt::white) && centre.red() > centre.blue() + 15;
    }));
}

// The arrow keys go through the grid's pictures in one window at one zoom: Right and Page Down
// forward, Left and Page Up back, Home and End to the ends. Each picture arrives with its own
// RAW settings and EXIF rows; the grid is left on the picture seen last.
TEST(Viewer, ArrowKeysStepThroughTheFolderInTheSameWindow)
{
    ViewerFixture v;
    // Only shot.dng gets settings, so the radio button and the brightness show whether each step
    // loads the picture's own values.
    writeText(v.photos / "shot.pmz", "[RAW Option]\nawb=yes\ncwb=no\nbright=1.5\n");
    writeJpeg(v.photos / "zz_last.jpg", 40, 30, Qt::green);
    v.f.refreshFrom(v.photos);
    ThumbnailGrid& grid = *v.f.window().ImageMView1;
    ASSERT_EQ(grid.ImageCount(), 3);
    // A click on the first cell makes plain.tif the starting picture.
    QTest::mouseClick(
        grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 0)).center());
    QStringList titles;
    QString lastTitle;
    const bool shown = v.withViewer([&](TFView& view) {
        const QSize size = view.size();
        // Leaves the fitted view first, so that 250 % is a fixed zoom which every step has to
        // keep.
        view.Size100();
        view.ImageZoom->setValue(250);
        // Sends the key, waits for the picture and notes its name; the list of titles is compared
        // as a whole at the end.
        auto stepWith = [&](QWidget* target, Qt::Key key) {
            QTest::keyClick(target, key);
            EXPECT_TRUE(waitIdle(view));
            titles.append(QFileInfo(view.windowTitle()).fileName());
        };
        stepWith(view.ImageView1, Qt::Key_Right);
        EXPECT_TRUE(view.raw_wb2->isChecked());
        EXPECT_DOUBLE_EQ(view.Ne_bright->value(), 1.5);
        EXPECT_EQ(view.ListView1->topLevelItem(0)->text(1), QStringLiteral("Pelmora"));
        EXPECT_EQ(view.ImageView1->image().size(), QSize(96, 64));
        stepWith(view.bt_Gray, Qt::Key_PageDown); // a button with the focus passes it on
        // The generated JPEG has no camera make, so the row must be emptied and not keep the value
        // of the shot before it.
        EXPECT_TRUE(view.ListView1->topLevelItem(0)->text(1).isEmpty());
        stepWith(view.ImageView1, Qt::Key_Right); // already at the end
        stepWith(view.ImageView1, Qt::Key_Home);
        stepWith(view.ImageView1, Qt::Key_End);
        stepWith(view.ImageView1, Qt::Key_Left);
        stepWith(view.ImageView1, Qt::Key_PageUp);
        EXPECT_EQ(view.size(), size);
        EXPECT_FALSE(view.ckAutofit->isChecked());
        EXPECT_EQ(view.ImageView1->zoom(), 250);
        // A slider keeps its own use of the keys.
        view.bar_sharpen->setFocus();
        // The slider uses the key itself. If it stepped the viewer as well, the Right that follows
        // would go from shot.dng to zz_last.jpg and not from plain.tif to shot.dng, and the list
        // of titles would differ.
        QTest::keyClick(view.bar_sharpen, Qt::Key_Right);
        EXPECT_EQ(view.bar_sharpen->value(), 2);
        stepWith(view.ImageView1, Qt::Key_Right);
        lastTitle = view.windowTitle();
        QTest::keyClick(view.ImageView1, Qt::Key_Escape);
        EXPECT_FALSE(view.isVisible());
    });
    ASSERT_TRUE(shown);
    // From plain.tif: Right, Page Down, Right held at the end, Home, End, Left, Page Up, and the
    // last Right after the slider.
    EXPECT_EQ(titles,
        (QStringList {"shot.dng", "zz_last.jpg", "zz_last.jpg", "plain.tif", "zz_last.jpg",
            "shot.dng", "plain.tif", "shot.dng"}));
    EXPECT_TRUE(v.asker.errors.isEmpty()) << v.asker.errors.join(";").toStdString();
    EXPECT_EQ(grid.GetImageFileName(grid.CurrentImage()), lastTitle);
}

// A RAW whose image data cannot be read opens on the camera's preview, marked as such, with the
// corrections that work on any picture and without the RAW development; Save as asks first.
TEST(Viewer, UnreadableRawShowsItsMarkedPreviewAndSavesOnlyAfterAsking)
{
    ViewerFixture v;
    DngSpec broken = standardScene(96, 64);
    // The preview has another size than the 96 x 64 scene, so the image size tells which of the
    // two is shown.
    broken.previewWidth = 480;
    broken.previewHeight = 320;
    broken.withExifThumbnail = false;
    broken.imageDataMissing = true;
    writeDng(v.photos / "broken.dng", broken);
    OpenViewer o(v, "broken.dng");
    TFView& view = o.view;
    // Falling back to the preview is marked in the window and does not count as an error.
    EXPECT_TRUE(v.asker.errors.isEmpty()) << v.asker.errors.join(";").toStdString();
    auto* mark = view.findChild<QLabel*>(QStringLiteral("PreviewMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->text(), QStringLiteral("내장 미리 보기 — RAW 데이터를 읽을 수 없음"));
    EXPECT_EQ(view.ImageView1->image().size(), QSize(480, 320));
    saveScreenshotIfAsked(view, "PELMORA_PREVIEW_SCREENSHOT", [&] {
        view.resize(1100, 640);
        view.fillExifList();
    });
    // The white balance, the brightness and the two RAW buttons are off as long as a preview
    // stands in for the RAW data.
    for (QWidget* raw : std::initializer_list<QWidget*> {view.raw_wb1, view.raw_wb2, view.raw_wb3,
             view.Ne_bright, view.spSkinButton3, view.spSkinButton4})
        EXPECT_FALSE(raw->isEnabled()) << raw->objectName().toStdString();
    for (QWidget* correction : std::initializer_list<QWidget*> {
             view.bt_Gray, view.bt_RotateLeft, view.spSkinButton2, view.bt_Undo, view.BtSave})
        EXPECT_TRUE(correction->isEnabled()) << correction->objectName().toStdString();
    click(view.bt_RotateLeft);
    ASSERT_TRUE(waitIdle(view));
    EXPECT_EQ(view.ImageView1->image().size(), QSize(320, 480));
    EXPECT_TRUE(mark->isVisible()) << "a correction does not make the preview the RAW data";

    // "No": no dialog, nothing written.
    v.asker.answers = {false};
    click(view.BtSave);
    ASSERT_TRUE(waitIdle(view));
    ASSERT_EQ(v.asker.questions.size(), 1);
    // The question names the size after the rotation, 320 x 480, which is what would be saved.
    EXPECT_TRUE(v.asker.questions[0].contains(QStringLiteral("내장 미리 보기(320 × 480)")))
        << v.asker.questions[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(v.photos / "broken_Pm.jpg"));

    // The question comes before the dialog, so this answer has to be in place before the click
    // that also opens the dialog.
    v.asker.answers = {true};
    SaveDialogAnswer answer;
    answer.arm(qpath(v.photos / "from_preview"));
    click(view.BtSave);
    ASSERT_TRUE(waitFor([&] { return answer.seen && !view.isBusy(); }));
    EXPECT_EQ(v.asker.questions.size(), 2);
    EXPECT_EQ(QImage(qpath(v.photos / "from_preview.jpg")).size(), QSize(320, 480));

    // The next picture develops as before: the mark goes and the RAW panel comes back.
    view.stepTo(qpath(v.photos / "shot.dng"));
    // The same window moves on to a readable RAW, so everything that was switched off for the
    // preview must be switched on again.
    ASSERT_TRUE(waitIdle(view));
    EXPECT_FALSE(mark->isVisible());
    EXPECT_TRUE(view.spSkinButton3->isEnabled());
    EXPECT_TRUE(view.raw_wb1->isEnabled());
    EXPECT_EQ(view.ImageView1->image().size(), QSize(96, 64));
    EXPECT_TRUE(v.asker.errors.isEmpty()) << v.asker.errors.join(";").toStdString();
}

// A picture whose pixel (x, y) is coloured (x, y, 0): the colour on screen says which pixel of
// the picture is shown there.
void writeCoordinatePicture(const std::filesystem::path& file, int width, int height)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // One byte holds 0 to 255, so the width and height may be at most 256; beyond that the
            // colours repeat and a spot is no longer unique.
            rgb.push_back(static_cast<uint8_t>(x));
            rgb.push_back(static_cast<uint8_t>(y));
            rgb.push_back(0);
        }
    }
    const std::vector<uint8_t> tiff = buildRgbTiff(rgb, width, height);
    writeText(file, std::string(tiff.begin(), tiff.end()));
}

QPoint pictureSpotAt(ViewerImageView& view, const QPoint& at)
{
    // Turns a viewport position into picture coordinates by reading the colour on screen: red is x
    // and green is y. The result means something only where the picture covers that position.
    const QImage shown = view.viewport()->grab().toImage();
    const QColor colour = shown.pixelColor(at * shown.devicePixelRatio());
    return QPoint(colour.red(), colour.green());
}

void turnWheel(ViewerImageView& view, const QPoint& at, int notches)
{
    // One notch is 120 units in Qt; positive notches zoom in and negative ones out. The event goes
    // straight to the viewport and has been handled when sendEvent() returns.
    QWheelEvent wheel(QPointF(at), QPointF(view.viewport()->mapToGlobal(at)), QPoint(),
        QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
}

// The wheel zooms about the pointer: once the picture is larger than the window, the picture's
// spot under the pointer stays under it at every step (a smaller picture sits in the middle);
// the zoom read-out follows and a fit ends.
TEST(Viewer, WheelZoomsAboutThePointerAndDragPans)
{
    ViewerFixture v;
    writeCoordinatePicture(v.photos / "pixels.tif", 256, 256);
    OpenViewer o(v, "pixels.tif");
    TFView& view = o.view;
    ViewerImageView& image = *view.ImageView1;
    view.ckAutofit->click();
    ASSERT_TRUE(image.fit());
    click(view.bt_Size);
    // At 300 % the picture is 768 pixels each way. It must overflow the view in both directions,
    // or it would be centred and could not follow the pointer.
    view.ImageZoom->setValue(300);
    ASSERT_GT(image.horizontalScrollBar()->maximum(), 0);
    ASSERT_GT(image.verticalScrollBar()->maximum(), 0);
    // Off the middle on purpose, so that zooming about the centre would be noticed.
    const QPoint at = image.viewport()->rect().center() + QPoint(-50, 30);
    const QPoint spot = pictureSpotAt(image, at);
    double zoom = image.zoom();
    for (int turn = 0; turn < 4; ++turn) {
        turnWheel(image, at, 1);
        EXPECT_GT(image.zoom(), zoom);
        zoom = image.zoom();
        const QPoint now = pictureSpotAt(image, at);
        // Always measured against the first spot, so small errors that add up over the four turns
        // are caught. Two pixels in all are allowed for rounding.
        EXPECT_LE((now - spot).manhattanLength(), 2) << "at " << zoom << " %";
    }
    EXPECT_EQ(view.ImageZoom->value(), static_cast<int>(zoom));
    EXPECT_EQ(view.Label3->text(), QStringLiteral("Zoom ( %1% )").arg(view.ImageZoom->value()));
    turnWheel(image, at, -2);
    EXPECT_LT(image.zoom(), zoom);
    EXPECT_LE((pictureSpotAt(image, at) - spot).manhattanLength(), 2);

    // Dragging moves the picture with the pointer.
    const int h = image.horizontalScrollBar()->value();
    const int vv = image.verticalScrollBar()->value();
    QTest::mousePress(image.viewport(), Qt::LeftButton, {}, at);
    // The pointer goes 30 left and 20 up, so the picture follows and both scroll bars grow by the
    // same amounts.
    QTest::mouseMove(image.viewport(), at - QPoint(30, 20));
    QTest::mouseRelease(image.viewport(), Qt::LeftButton, {}, at - QPoint(30, 20));
    EXPECT_EQ(image.horizontalScrollBar()->value(), h + 30);
    EXPECT_EQ(image.verticalScrollBar()->value(), vv + 20);

    // From a fitted view the wheel ends the fit and zooms on from the fitted size.
    view.ckAutofit->click();
    // The box was cleared by the 100 % button, so this click fits the picture again and gives the
    // zoom from which the wheel must go on.
    const double fitted = image.zoom();
    turnWheel(image, at, 1);
    EXPECT_FALSE(image.fit());
    EXPECT_FALSE(view.ckAutofit->isChecked());
    EXPECT_TRUE(view.ImageZoom->isEnabled());
    EXPECT_GT(image.zoom(), fitted);
}

// + and - zoom about the middle; Ctrl+0 fits and Ctrl+1 shows 100 %; a plain digit is not a
// zoom (it rates the picture where the window offers ratings).
TEST(Viewer, KeysZoomFitAndShowFullSize)
{
    ViewerFixture v;
    writeCoordinatePicture(v.photos / "pixels.tif", 240, 160);
    OpenViewer o(v, "pixels.tif");
    TFView& view = o.view;
    ViewerImageView& image = *view.ImageView1;
    click(view.bt_Size);
    const QPoint middle = image.viewport()->rect().center();
    // The middle of the view is the fixed point for the keys; later steps are compared with this
    // spot.
    const QPoint spot = pictureSpotAt(image, middle);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        double zoom; // 0: fitted
    };
    // The rows build on each other. Each plus multiplies by 1.25 and keeps a whole percentage:
    // 100, 125, 156 (from 156.25), 195; minus divides 195 back to 156. Plain 1 changes nothing at
    // 156, and plain 0 neither fits nor changes the 100 % that Ctrl+1 has just set.
    const Case cases[] = {
        {Qt::Key_Plus, Qt::NoModifier, 125},
        {Qt::Key_Plus, Qt::KeypadModifier, 156},
        {Qt::Key_Equal, Qt::NoModifier, 195},
        {Qt::Key_Minus, Qt::NoModifier, 156},
        {Qt::Key_1, Qt::NoModifier, 156},
        {Qt::Key_0, Qt::ControlModifier, 0},
        {Qt::Key_1, Qt::ControlModifier, 100},
        {Qt::Key_0, Qt::NoModifier, 100},
    };
    for (const Case& c : cases) {
        // Names the key in a failure message, since the checks are the same for each row.
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        QTest::keyClick(&image, static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_EQ(image.fit(), c.zoom == 0);
        EXPECT_EQ(view.ckAutofit->isChecked(), c.zoom == 0);
        if (c.zoom > 0) {
            EXPECT_EQ(image.zoom(), c.zoom);
            EXPECT_EQ(view.ImageZoom->value(), static_cast<int>(c.zoom));
        }
        if (c.zoom > 100) {
            EXPECT_LE((pictureSpotAt(image, middle) - spot).manhattanLength(), 2);
        }
    }
}

// Stepping through pictures in the viewer moves the grid's current image along, but the
// selection the user made (what the batch converts) is the same when the viewer closes.
TEST(Viewer, StepsLeaveTheGridsSelectionAsItWas)
{
    ViewerFixture v;
    writeJpeg(v.photos / "zz_last.jpg", 40, 30, Qt::green);
    v.f.refreshFrom(v.photos);
    ThumbnailGrid& grid = *v.f.window().ImageMView1;
    ASSERT_EQ(grid.ImageCount(), 3);
    grid.SetCurrentImage(0);
    // Select adds the second row without clearing the first, so two of the three pictures are
    // selected.
    grid.selectionModel()->select(grid.model()->index(1, 0), QItemSelectionModel::Select);
    auto selected = [&] {
        QStringList names;
        for (int i = 0; i < grid.GetMultiSelectedImagesCount(); ++i)
            names.append(
                QFileInfo(grid.GetImageFileName(grid.GetMultiSelectedImages(i))).fileName());
        // Sorted, so the comparison does not depend on the order in which the grid reports its
        // selection.
        names.sort();
        return names;
    };
    const QStringList before = selected();
    ASSERT_EQ(before, (QStringList {"plain.tif", "shot.dng"}));
    const bool shown = v.withViewer([&](TFView& view) {
        // End goes to the picture outside the selection, where a step that also selected would
        // show up.
        QTest::keyClick(view.ImageView1, Qt::Key_End);
        EXPECT_TRUE(waitIdle(view));
        EXPECT_EQ(QFileInfo(view.file()).fileName(), QStringLiteral("zz_last.jpg"));
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(selected(), before);
    EXPECT_EQ(QFileInfo(grid.GetImageFileName(grid.CurrentImage())).fileName(),
        QStringLiteral("zz_last.jpg"));
}

// On a 1366 x 768 screen the viewer opens tall enough for every control of its option panel.
TEST(Viewer, OpensLargeEnoughForItsPanelOnALaptopScreen)
{
    ViewerFixture v;
    OpenViewer o(v);
    TFView& view = o.view;
    // Leaves 1350 x 698 for the window.
    const QSize laptop(1366 - 16, 768 - 40 - 30); // frame and a task bar
    const QSize opening = view.openingSize(laptop);
    EXPECT_GE(opening.width(), 1050);
    EXPECT_LE(opening.height(), laptop.height());
    view.resize(opening);
    // Gives the layout time to settle after the resize before the scroll bar is read.
    QTest::qWait(50);
    auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("ViewOptionScroll"));
    ASSERT_NE(scroll, nullptr);
    // A maximum of 0 means that the panel fits completely and there is nothing to scroll.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the panel must scroll to be seen";
    for (QWidget* control : std::initializer_list<QWidget*> {view.spSkinButton6, view.in_Gamma})
        EXPECT_TRUE(scroll->viewport()->rect().contains(
            control->mapTo(scroll->viewport(), control->rect().bottomRight())));
}

} // namespace

namespace {

// The viewer as a person sees it on a developed RAW. With PELMORA_VIEWER_SCREENSHOT set to a
// file name, the window is also saved there (run under a real X server for a faithful picture).
TEST(Viewer, ShowsADevelopedRawWithEveryPanel)
{
    ViewerFixture v;
    // Replaces the fixture's small shot with a larger one, so the grid has to be refreshed;
    // `design` no longer describes this file.
    writeDng(v.photos / "shot.dng", standardScene(720, 480));
    v.f.refreshFrom(v.photos);
    v.selectShot();
    const bool shown = v.withViewer([&](TFView& view) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QTest::qWait(200);
        EXPECT_EQ(view.ImageView1->image().size(), QSize(720, 480));
        // A zoom below 100 shows that the 720 x 480 picture was shrunk to fit.
        EXPECT_LT(view.ImageView1->zoom(), 100); // fitted into the window
        for (const char* name : {"ViewOption", "SaveOption", "RawOption", "ExifInfo"})
            EXPECT_TRUE(view.findChild<QWidget*>(QString::fromLatin1(name))->isVisible()) << name;
        saveScreenshotIfAsked(view, "PELMORA_VIEWER_SCREENSHOT");
    });
    EXPECT_TRUE(shown);
}

// In a window as low as it may go, the save and RAW sections scroll: no row of the RAW
// development choices is squeezed below the height it needs, and the EXIF list keeps rows.
TEST(Viewer, LowWindowScrollsTheRawOptionsInsteadOfSqueezingThem)
{
    ViewerFixture v;
    writeDng(v.photos / "shot.dng", standardScene(320, 240));
    v.f.refreshFrom(v.photos);
    v.selectShot();
    const bool shown = v.withViewer([&](TFView& view) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The smallest size the window allows is the hardest case for the layout.
        view.resize(view.minimumSize());
        QTest::qWait(50);
        int checked = 0;
        for (QWidget* w : view.RawDevelopment->findChildren<QWidget*>()) {
            // Only combo boxes and spin boxes that would be seen in the viewer count; hidden ones
            // have no proper height to compare.
            if (!w->isVisibleTo(&view)
                || (!qobject_cast<QComboBox*>(w) && !qobject_cast<QAbstractSpinBox*>(w)))
                continue;
            ++checked;
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
        }
        // Guards against an empty loop: without it the test would pass if no control had been
        // found.
        EXPECT_GT(checked, 3);
        auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("RightOptionScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the sections scroll";
        // Nothing is cut at the side by the scroll bar.
        const QWidget* sections = scroll->widget();
        // The sections keep the width they need and still fit beside the scroll bar, so scrolling
        // is only ever up and down.
        EXPECT_GE(sections->width(), sections->minimumSizeHint().width());
        EXPECT_LE(sections->width(), scroll->viewport()->width());
        // Room for at least four lines of text in the EXIF list.
        EXPECT_GE(view.ListView1->height(), 4 * view.ListView1->fontMetrics().height());
    });
    EXPECT_TRUE(shown);
}

} // namespace
