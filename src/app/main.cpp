#include "app/folder_tree.h"
#include "app/main_window.h"
#include "app/pelmora_application.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "app/user_asker.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTimer>

#include <exception>

namespace {

// Options for tests and screenshots only; a user starts the program without any.
struct DevOptions {
    QString settings;   // --settings INI: another settings file
    QString open;       // --open DIR: refresh the grid from this folder once shown
    QString screenshot; // --screenshot PNG: save the window once its thumbnails are in, then quit
};

DevOptions parseOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption settings(QStringLiteral("settings"), QString(), QStringLiteral("INI"));
    const QCommandLineOption open(QStringLiteral("open"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"), QString(), QStringLiteral("PNG"));
    parser.addOptions({settings, open, screenshot});
    parser.parse(arguments);
    return {parser.value(settings), parser.value(open), parser.value(screenshot)};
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

} // namespace

int main(int argc, char** argv)
{
    try {
        PelmoraApplication app(argc, argv);
        const DevOptions options = parseOptions(app.arguments());
        TFmainSetup setup;
        if (!options.settings.isEmpty())
            setup.settingsFile = QFile::encodeName(options.settings).toStdString();
        TFmain window(setup);
        window.show();
        if (!options.open.isEmpty()) {
            window.DirTreeView->SetPath(options.open);
            window.DirTreeViewDblClick();
        }
        if (!options.screenshot.isEmpty())
            saveWhenLoaded(window, options.screenshot);
        return app.exec();
    } catch (const std::exception& e) {
        UserAsker::current().showError(QString::fromUtf8(e.what()));
    } catch (...) {
        UserAsker::current().showError(QString());
    }
    return 1;
}
