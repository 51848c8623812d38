// The window side of big jobs: resize, output names, what to do with an output already there,
// kept dates, WebP and AVIF outputs, and the saved account of a run.
#include "tests/app/gui_test_support.h"

#include "app/batch_dialog.h"
#include "app/output_file_choices.h"
#include "app/resize_choice.h"
#include "app/roll_up_section.h"
#include "app/thumbnail_grid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace pelmora::test;
using Mode = pelmora::TIEResizeRule::Mode;

namespace {

// ImageMagick's reading of a file's size, "WIDTHxHEIGHT", or empty when it cannot be read.
std::string identify(const std::filesystem::path& file)
{
    // The format ends without a newline, so the answer can be compared whole, as in "60x40". The
    // pipe carries standard output alone; the redirect just keeps identify's complaints out of the
    // test's own output.
    const std::string command = "identify -format '%wx%h' '" + file.string() + "' 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

// Asks the shell to look the name up without running it; the exit status is 0 when it is found.
// Tests that measure outputs with an outside program skip themselves on a false answer.
bool haveProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// With both sections open, the column scrolls down but shows the new controls whole across; with
// PELMORA_OUTPUT_OPTIONS_SCREENSHOT set, the window is saved there.
void expectTheOpenSectionsFitTheColumn(TFmain& w)
{
    // A section is rolled up when its name differs from both of these, so JpgTiffOption and
    // FolderOption are the ones left open.
    for (auto* section : w.findChildren<RollUpSection*>()) {
        const QString name = section->objectName();
        section->setRolled(
            name != QStringLiteral("JpgTiffOption") && name != QStringLiteral("FolderOption"));
    }
    w.resize(894, 647);
    w.show();
    // Positions and widths are settled by the event loop after showing, so it has to run before
    // the geometry below is read.
    QTest::qWait(100);
    auto* column = child<QScrollArea>(w, "OptionScroll");
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_NE(column, nullptr);
    const QWidget* controls[] = {w.Resize->ResizeMode, w.Resize->ResizeValue, w.Resize->ck_Enlarge,
        w.OutputFiles->NameTemplate, w.OutputFiles->IfExists, w.OutputFiles->ck_KeepDates};
    for (const QWidget* control : controls) {
        // Mapped into the viewport's coordinates, the right edge can be held against the visible
        // width. Nothing is checked vertically, since the column may scroll that way.
        const QRect shown(control->mapTo(column->viewport(), QPoint(0, 0)), control->size());
        EXPECT_LE(shown.right(), column->viewport()->width())
            << control->objectName().toStdString();
        // Fitting is not enough: a control squeezed below its minimum hint would pass the check
        // above and still be cut short.
        EXPECT_GE(control->width(), control->minimumSizeHint().width())
            << control->objectName().toStdString();
    }
    saveScreenshotIfAsked(w, "PELMORA_OUTPUT_OPTIONS_SCREENSHOT");
}

TEST(OutputChoices, TheMainWindowReadsShowsAndSavesEachChoice)
{
    // One row: the settings text the window opens with, then the state its controls are expected
    // to show.
    struct Case {
        const char* settings;
        Mode mode;
        double value;
        bool enlarge;
        const char* nameTemplate;
        const char* ifExists;
        bool keepDates;
    };
    // A rule splits at the colon, so "mp:2.5" becomes Megapixels with 2.5. Capitals are treated
    // differently by key: "Skip" still selects skip, while KeepDates is ticked by "yes" and not by
    // "Yes".
    const Case cases[] = {
        // No keys: what a batch did before these choices.
        {"", Mode::None, 0, false, "", "overwrite", false},
        {"[Resize]\nRule=width:1920\nEnlarge=yes\n[FolderSet]\nKeepDates=yes\n"
         "NameTemplate={date}_{name}\nIfExists=newer\n",
            Mode::Width, 1920, true, "{date}_{name}", "newer", true},
        {"[Resize]\nRule=mp:2.5\n[FolderSet]\nIfExists=unique\n", Mode::Megapixels, 2.5, false, "",
            "unique", false},
        // A hand-edited file's capital letters are read as the command line reads them.
        {"[FolderSet]\nIfExists=Skip\n", Mode::None, 0, false, "", "skip", false},
        // Values the file does not read as choices show the defaults.
        {"[Resize]\nRule=huge:5\n[FolderSet]\nIfExists=maybe\nKeepDates=Yes\n", Mode::None, 0,
            false, "", "overwrite", false},
    };
    for (const Case& c : cases) {
        // Each row gets its own fixture, so no choice carries over from the row before.
        MainWindowFixture f(c.settings);
        TFmain& w = f.open();
        const pelmora::TIEResizeRule rule = w.Resize->rule();
        EXPECT_EQ(rule.mode, c.mode) << c.settings;
        EXPECT_DOUBLE_EQ(rule.value, c.value) << c.settings;
        EXPECT_EQ(rule.enlarge, c.enlarge) << c.settings;
        // The value field is usable just when a mode is chosen, since None has no number to go
        // with it.
        EXPECT_EQ(w.Resize->ResizeValue->isEnabled(), c.mode != Mode::None) << c.settings;
        EXPECT_EQ(w.OutputFiles->NameTemplate->text(), QString::fromUtf8(c.nameTemplate));
        EXPECT_EQ(w.OutputFiles->ifExistsName(), QString::fromLatin1(c.ifExists)) << c.settings;
        EXPECT_EQ(w.OutputFiles->ck_KeepDates->isChecked(), c.keepDates) << c.settings;
    }

    // Each group's button writes its own choices, and a restart shows them again.
    MainWindowFixture f;
    TFmain& w = f.open();
    // The mode is chosen before the value, because choosing it puts a starting value in the field,
    // which 1600 then replaces.
    w.Resize->ResizeMode->setCurrentIndex(1); // long edge, starting at 2048
    EXPECT_DOUBLE_EQ(w.Resize->ResizeValue->value(), 2048);
    w.Resize->ResizeValue->setValue(1600);
    w.Resize->ck_Enlarge->setChecked(true);
    w.OutputFiles->NameTemplate->setText(QStringLiteral("{seq:3}_{camera}"));
    w.OutputFiles->showIfExists(QStringLiteral("skip"));
    w.OutputFiles->ck_KeepDates->setChecked(true);
    w.JPG_OP_save();
    std::string written = readText(f.settings);
    // The searched text spans three lines, so it also fixes the order of the keys and that nothing
    // stands between them.
    EXPECT_NE(written.find("[Resize]\nRule = long:1600\nEnlarge = yes"), std::string::npos)
        << written;
    // The output name belongs to the other group's button, so it must stay out of the file until
    // folderSetupClick runs.
    EXPECT_EQ(written.find("NameTemplate"), std::string::npos) << written;
    w.folderSetupClick();
    // The text read earlier is a copy, so the file is read again after the second save.
    written = readText(f.settings);
    for (const char* line :
        {"KeepDates = yes", "NameTemplate = {seq:3}_{camera}", "IfExists = skip"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
    expectTheOpenSectionsFitTheColumn(w);
    // The first window goes before the second opens on the same settings file, so the values seen
    // next come from what was saved and not from live controls.
    f.destroyWindow();
    TFmain& again = f.open();
    EXPECT_EQ(again.Resize->rule(), (pelmora::TIEResizeRule {Mode::LongEdge, 1600, true}));
    EXPECT_EQ(again.OutputFiles->NameTemplate->text(), QStringLiteral("{seq:3}_{camera}"));
    EXPECT_EQ(again.OutputFiles->ifExists(), pelmora::BatchIfExists::Skip);
    EXPECT_TRUE(again.OutputFiles->ck_KeepDates->isChecked());
}

TEST(OutputChoices, AnUnsavedChoiceIsAskedAboutAtExitUnderItsSection)
{
    // Each row pairs the section title the question must contain with one single change, so every
    // listed control is shown to count as unsaved by itself.
    const std::pair<const char*, std::function<void(TFmain&)>> cases[] = {
        {"JPG & TIFF Option", [](TFmain& w) { w.Resize->ResizeMode->setCurrentIndex(6); }},
        {"JPG & TIFF Option", [](TFmain& w) { w.JpegColour->setCurrentIndex(2); }},
        {"JPG & TIFF Option", [](TFmain& w) { w.Resize->ck_Enlarge->setChecked(true); }},
        {"Folder & Save Option",
            [](TFmain& w) { w.OutputFiles->NameTemplate->setText(QStringLiteral("{name}")); }},
        {"Folder & Save Option", [](TFmain& w) { w.OutputFiles->IfExists->setCurrentIndex(3); }},
        {"Folder & Save Option", [](TFmain& w) { w.OutputFiles->ck_KeepDates->setChecked(true); }},
    };
    for (const auto& [section, change] : cases) {
        MainWindowFixture f;
        TFmain& w = f.open();
        w.show();
        change(w);
        // The answer is set before the exit action is triggered, because the question is asked and
        // answered during trigger(). Cancel must leave the window open, which the last check
        // confirms.
        f.asker.threeWayAnswer = UserAsker::Answer::Cancel;
        child<QAction>(*w.Main_pop, "Exit1")->trigger();
        ASSERT_EQ(f.asker.questions.size(), 1) << section;
        EXPECT_NE(f.asker.questions[0].indexOf(QString::fromLatin1(section)), -1)
            << f.asker.questions[0].toStdString();
        EXPECT_TRUE(w.isVisible());
    }
}

// A main window on a folder of small JPEGs, all selected.
class OutputChoicesRun : public ::testing::Test {
protected:
    // Writes shot0.jpg, shot1.jpg and so on before the grid is refreshed, so that SelectAll finds
    // them. The 120 x 80 size is what the expected output sizes in the tests below are worked out
    // from.
    TFmain& openOn(int count)
    {
        folder = f.dir / "pics";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < count; ++i)
            writeJpeg(folder / ("shot" + std::to_string(i) + ".jpg"), 120, 80, Qt::darkCyan);
        TFmain& w = f.open();
        f.refreshFrom(folder);
        w.ImageMView1->SelectAll();
        return w;
    }
    static void runToEnd(Tpros& pros)
    {
        // The spy is attached before the click, so a run that ends quickly is not missed. It is
        // new on each call, so a second run on the same dialog counts from zero again.
        QSignalSpy finished(&pros, &Tpros::runFinished);
        pros.spSkinButton1->click();
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
    }
    // Saves the run's log through the dialog's save box, answered with `file`.
    static QJsonObject saveLog(Tpros& pros, const std::filesystem::path& file)
    {
        bool answered = false;
        // The click below does not return while the box is open, so the answer is queued first and
        // runs inside the box's own event loop. If no box is up by then, `answered` stays false
        // and the check after the click fails.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            answered = true;
            EXPECT_EQ(box, pros.LogSaveDialog);
            EXPECT_EQ(box->defaultSuffix(), QStringLiteral("json"));
            // Typed into the name field, as a person would.
            auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromStdString(file.string()));
            // QFileDialog declares accept() protected, while it is public in QDialog. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(box)->accept();
        });
        pros.SaveLog->click();
        EXPECT_TRUE(answered);
        // A missing or malformed log parses to an empty object, so the callers' checks on its
        // contents fail instead of crashing.
        return QJsonDocument::fromJson(QByteArray::fromStdString(readText(file))).object();
    }

    MainWindowFixture f;
    std::filesystem::path folder;
};

TEST_F(OutputChoicesRun, TheDialogStartsFromTheMainWindowsChoicesAndHandsThemToTheJob)
{
    TFmain& w = openOn(1);
    w.Resize->setRule({Mode::Percent, 50, true});
    w.OutputFiles->NameTemplate->setText(QStringLiteral("{seq}-{name}"));
    w.OutputFiles->showIfExists(QStringLiteral("unique"));
    w.OutputFiles->ck_KeepDates->setChecked(true);
    bool opened = false;
    // JPG1Click stays inside the dialog until it closes, so the checks are queued beforehand and
    // run while it is open; `opened` shows that they ran at all.
    QTimer::singleShot(0, [&] {
        auto* pros = qobject_cast<Tpros*>(QApplication::activeModalWidget());
        if (!pros)
            return;
        opened = true;
        const pelmora::BatchOptions o = pros->batchOptions();
        EXPECT_EQ(o.resize, (pelmora::TIEResizeRule {Mode::Percent, 50, true}));
        EXPECT_EQ(o.nameTemplate, "{seq}-{name}");
        EXPECT_EQ(o.ifExists, pelmora::BatchIfExists::Unique);
        EXPECT_TRUE(o.keepDates);
        EXPECT_EQ(o.format, pelmora::BatchFormat::Jpeg);
        // JPEG comes last, so it is also tested as a choice made after another format and not just
        // as the one the dialog starts with.
        const std::pair<QRadioButton*, pelmora::BatchFormat> formats[]
            = {{pros->WebpRadioBox, pelmora::BatchFormat::WebP},
                {pros->AvifRadioBox, pelmora::BatchFormat::Avif},
                {pros->spSkinCheckRadioBox2, pelmora::BatchFormat::Tiff},
                {pros->ckRadioBox, pelmora::BatchFormat::Jpeg}};
        for (const auto& [button, format] : formats) {
            button->setChecked(true);
            EXPECT_EQ(pros->batchOptions().format, format) << button->text().toStdString();
        }
        EXPECT_FALSE(pros->SaveLog->isEnabled()); // nothing run yet
        saveScreenshotIfAsked(*pros, "PELMORA_OUTPUT_BATCH_SCREENSHOT",
            [&] { pros->WebpRadioBox->setChecked(true); });
        // Ends the dialog; without this JPG1Click would not return and the test would hang.
        pros->spSkinButton2->click();
    });
    w.JPG1Click();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(std::filesystem::exists(f.settings)); // nothing saved on the way
}

TEST_F(OutputChoicesRun, AWebExportRunsAndItsLogIsSavedFileByFile)
{
    if (!haveProgram("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    TFmain& w = openOn(2);
    // This file is added after openOn has filled the grid, so the folder is read and selected
    // again to bring it into the run.
    writeText(folder / "broken.jpg", "no picture in here");
    f.refreshFrom(folder);
    w.ImageMView1->SelectAll();
    // An hour back, so a kept date cannot be the time of writing.
    const auto past
        = std::filesystem::last_write_time(folder / "shot0.jpg") - std::chrono::hours(1);
    std::filesystem::last_write_time(folder / "shot0.jpg", past);

    Tpros pros(w.ImageMView1, &w);
    pros.jobs = 1;
    pros.WebpRadioBox->setChecked(true);
    pros.Folder02->setChecked(true);
    pros.Resize->setRule({Mode::LongEdge, 60, false});
    pros.OutputFiles->NameTemplate->setText(QStringLiteral("web-{name}"));
    pros.OutputFiles->ck_KeepDates->setChecked(true);
    runToEnd(pros);

    const auto out = folder / "output" / "web-shot0.webp";
    // The long edge goes from 120 to 60, a half, so 80 becomes 40. The name comes from the pattern
    // "web-{name}" with the format's extension added, in the output folder that Folder02 chose.
    EXPECT_EQ(identify(out), "60x40");
    EXPECT_EQ(std::filesystem::last_write_time(out), past);
    ASSERT_TRUE(pros.SaveLog->isEnabled());

    const QJsonObject log = saveLog(pros, f.dir / "run log.json");
    const QJsonArray files = log.value(QStringLiteral("files")).toArray();
    // Two pictures and the broken file: a source that fails still gets its entry.
    ASSERT_EQ(files.size(), 3) << readText(f.dir / "run log.json");
    // Entries are looked up by file name, so the test does not depend on their order. A missing
    // name gives an empty object, which fails the status checks.
    std::map<QString, QJsonObject> bySource;
    for (const QJsonValue& entry : files) {
        const QJsonObject file = entry.toObject();
        bySource[QFileInfo(file.value(QStringLiteral("source")).toString()).fileName()] = file;
    }
    const QJsonObject shot0 = bySource[QStringLiteral("shot0.jpg")];
    EXPECT_EQ(shot0.value(QStringLiteral("status")).toString(), QStringLiteral("converted"));
    EXPECT_EQ(
        shot0.value(QStringLiteral("output")).toString(), QString::fromStdString(out.string()));
    EXPECT_EQ(shot0.value(QStringLiteral("bytes")).toInteger(),
        static_cast<qint64>(std::filesystem::file_size(out)));
    const QJsonObject broken = bySource[QStringLiteral("broken.jpg")];
    EXPECT_EQ(broken.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    EXPECT_FALSE(broken.value(QStringLiteral("reason")).toString().isEmpty());

    // Run again keeping what is there: the new log says so, and nothing was rewritten.
    pros.OutputFiles->showIfExists(QStringLiteral("skip"));
    runToEnd(pros);
    // The second log has its own name, so the save box does not meet a file that is already there.
    const QJsonObject second = saveLog(pros, f.dir / "second.json");
    int skipped = 0;
    for (const QJsonValue& entry : second.value(QStringLiteral("files")).toArray())
        skipped += entry.toObject().value(QStringLiteral("status")).toString()
            == QStringLiteral("skipped");
    // Both good pictures have an output from the first run. The broken one never got one, so it
    // has nothing to skip and is not counted.
    EXPECT_EQ(skipped, 2) << readText(f.dir / "second.json");
    EXPECT_EQ(std::filesystem::last_write_time(out), past);
}

TEST_F(OutputChoicesRun, AnAvifExportIsReadBackAtTheAskedSize)
{
    if (!haveProgram("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    TFmain& w = openOn(1);
    Tpros pros(w.ImageMView1, &w);
    pros.jobs = 1;
    pros.AvifRadioBox->setChecked(true);
    // Width 240 is twice the source's 120, so the third value, which allows enlarging, is needed;
    // the height follows from 80 to 160.
    pros.Resize->setRule({Mode::Width, 240, true});
    runToEnd(pros);
    // With no pattern and no folder chosen, the output lies beside its source with _Pm added to
    // the name.
    EXPECT_EQ(identify(folder / "shot0_Pm.avif"), "240x160");
}

TEST_F(OutputChoicesRun, APatternTheRunWouldRefuseIsNamedAndNothingStarts)
{
    TFmain& w = openOn(1);
    Tpros pros(w.ImageMView1, &w);
    pros.OutputFiles->NameTemplate->setText(QStringLiteral("{nope}"));
    pros.spSkinButton1->click();
    // The pattern is refused within the click itself, so these checks need no waiting: one message
    // that repeats the unknown placeholder, an empty run memo and no file under the default output
    // name.
    EXPECT_FALSE(pros.isRunning());
    ASSERT_EQ(f.asker.messages.size(), 1);
    EXPECT_NE(f.asker.messages[0].indexOf(QStringLiteral("{nope}")), -1)
        << f.asker.messages[0].toStdString();
    EXPECT_TRUE(pros.Memo1->toPlainText().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder / "shot0_Pm.jpg"));
}

} // namespace
