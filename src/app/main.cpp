#include "app/folder_tree.h"
#include "app/main_window.h"
#include "app/pelmora_application.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "app/ui_language.h"
#include "app/user_asker.h"
#include "imaging/ie_file_format_registry.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <exception>

namespace {

// What the program is started with. A desktop passes the folders or pictures chosen with "Open
// with"; the other options are for tests and screenshots only.
struct StartOptions {
    QString settings;   // --settings INI: another settings file
    QString open;       // --open DIR, or the first folder or picture given: shown in the grid
    QString screenshot; // --screenshot PNG: save the window once its thumbnails are in, then quit
    bool describe = false; // --describe: print what the window shows and uses, then quit
    QSize size;            // --size WxH: the window's size ("max" maximises it)
    bool maximized = false;
    QString select;    // --select NAME: make this file of the opened folder the current picture
    bool view = false; // --view: open the viewer on it
};

StartOptions parseOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption settings(QStringLiteral("settings"), QString(), QStringLiteral("INI"));
    const QCommandLineOption open(QStringLiteral("open"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"), QString(), QStringLiteral("PNG"));
    const QCommandLineOption describe(QStringLiteral("describe"));
    const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("WxH"));
    const QCommandLineOption select(QStringLiteral("select"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption view(QStringLiteral("view"));
    parser.addOptions({settings, open, screenshot, describe, size, select, view});
    parser.parse(arguments);
    StartOptions options;
    options.settings = parser.value(settings);
    options.open = parser.value(open);
    options.screenshot = parser.value(screenshot);
    options.describe = parser.isSet(describe);
    const QStringList sides = parser.value(size).split(QLatin1Char('x'));
    if (sides.size() == 2)
        options.size = QSize(sides[0].toInt(), sides[1].toInt());
    options.maximized = parser.value(size) == QStringLiteral("max");
    options.select = parser.value(select);
    options.view = parser.isSet(view);
    // A picture opens the folder that holds it.
    if (options.open.isEmpty() && !parser.positionalArguments().isEmpty()) {
        const QFileInfo chosen(parser.positionalArguments().constFirst());
        options.open = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    }
    return options;
}

// One "what: value" line per fact, for scripts that check an installation.
void describe(const TFmain& window)
{
    QTextStream out(stdout);
    out << "title: " << window.windowTitle() << '\n';
    out << "settings: " << QFile::decodeName(window.settingsFile().path().c_str()) << '\n';
    const auto raw = pelmora::IEFileFormatFromExtension("DNG");
    out << "raw plug-in: " << (raw && raw->IsPlugin ? "loaded" : "missing") << '\n';
    for (const QToolButton* button : window.findChild<QToolBar*>(QStringLiteral("spSkinToolBar1"))
                                         ->findChildren<QToolButton*>()) {
        if (!button->text().isEmpty())
            out << "toolbar " << button->objectName() << ": " << button->text() << '\n';
    }
}

void saveWhenLoaded(TFmain& window, const QString& file)
{
    auto save = [&window, file] {
        window.grab().save(file);
        QCoreApplication::quit();
    };
    ThumbnailModel* model = window.ImageMView1->thumbnailModel();
    // Painting asks for the thumbnails; once none is pending the picture is complete.
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [model, save, poll] {
        if (model->pendingCount() == 0) {
            poll->stop();
            save();
        }
    });
    QTimer::singleShot(500, &window, [poll] { poll->start(100); });
    QTimer::singleShot(15000, &window, save);
}

// One file of the grid made the current picture, as a click on it would; then the viewer on
// it, as Enter would. With a screenshot asked for, the viewer's window is saved once its
// picture is in, and the program ends.
void selectWhenLoaded(TFmain& window, const QString& name, bool view, const QString& screenshot)
{
    QTimer::singleShot(800, &window, [&window, name, view, screenshot] {
        ThumbnailGrid* grid = window.ImageMView1;
        for (int i = 0; i < grid->ImageCount(); ++i) {
            if (QFileInfo(grid->GetImageFileName(i)).fileName() == name)
                grid->SetCurrentImage(i);
        }
        window.ImageMView1Click();
        if (!view) {
            if (!screenshot.isEmpty())
                saveWhenLoaded(window, screenshot);
            return;
        }
        if (!screenshot.isEmpty()) {
            QTimer::singleShot(1500, &window, [screenshot] {
                if (QWidget* viewer = QApplication::activeModalWidget())
                    viewer->grab().save(screenshot);
                QCoreApplication::exit(0);
            });
        }
        window.N6Click();
    });
}

} // namespace

int main(int argc, char** argv)
{
    try {
        PelmoraApplication app(argc, argv);
        const StartOptions options = parseOptions(app.arguments());
        TFmainSetup setup;
        setup.settingsFile = options.settings.isEmpty()
            ? TFmain::programSettingsFile()
            : std::filesystem::path(QFile::encodeName(options.settings).toStdString());
        // Every text is made in the chosen language, so it is chosen before the window exists.
        const pelmora::AppSettings saved = pelmora::AppSettingsFile(setup.settingsFile, {}).load();
        applyUiLanguage(app,
            chooseUiLanguage(
                QString::fromStdString(saved.language), QLocale::system().uiLanguages()));
        TFmain window(setup);
        if (options.describe) {
            describe(window);
            return 0;
        }
        if (options.size.isValid())
            window.resize(options.size);
        if (options.maximized)
            window.showMaximized();
        else
            window.show();
        if (!options.open.isEmpty()) {
            window.DirTreeView->SetPath(options.open);
            window.DirTreeViewDblClick();
        }
        if (!options.select.isEmpty())
            selectWhenLoaded(window, options.select, options.view, options.screenshot);
        else if (!options.screenshot.isEmpty())
            saveWhenLoaded(window, options.screenshot);
        return app.exec();
    } catch (const std::exception& e) {
        UserAsker::current().showError(QString::fromUtf8(e.what()));
    } catch (...) {
        UserAsker::current().showError(QString());
    }
    return 1;
}
