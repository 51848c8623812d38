#pragma once

#include "app/main_window.h"
#include "app/user_asker.h"
#include "tests/support/test_paths.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pelmora::test {

// Answers the main window's questions in place of a person and remembers what was said.
class RecordingAsker : public UserAsker {
public:
    RecordingAsker() { UserAsker::install(this); }
    ~RecordingAsker() override { UserAsker::install(nullptr); }

    void showMessage(QWidget*, const QString& text) override { messages.append(text); }
    bool askYesNo(QWidget*, const QString& title, const QString& text) override
    {
        questions.append(title + QLatin1Char('|') + text);
        return nextAnswer();
    }
    // Recorded with the others; `cautious` counts the ones whose default is No.
    bool askYesNoDefaultNo(
        QWidget*, const QString& title, const QString& text, QMessageBox::Icon) override
    {
        questions.append(title + QLatin1Char('|') + text);
        ++cautious;
        return nextAnswer();
    }
    UserAsker::Answer askYesNoCancel(QWidget*, const QString& title, const QString& text) override
    {
        questions.append(title + QLatin1Char('|') + text);
        return threeWayAnswer;
    }
    void showError(const QString& text) override { errors.append(text); }

    // The queued answers first, one per question, then `answer`.
    bool nextAnswer() { return answers.isEmpty() ? answer : answers.takeFirst(); }

    bool answer = false;
    UserAsker::Answer threeWayAnswer = UserAsker::Answer::No;
    QList<bool> answers;
    int cautious = 0;
    QStringList messages;
    QStringList questions;
    QStringList errors;
};

// Runs the event loop until the condition holds or the time is up; answers the condition.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000);

// Writes a small JPEG (through Qt's own writer, which is not ours under test).
void writeJpeg(const std::filesystem::path& file, int width, int height, QColor colour);
void writeText(const std::filesystem::path& file, const std::string& text);
std::string readText(const std::filesystem::path& file);

// A main window on a settings file in its own temporary folder.
class MainWindowFixture {
public:
    explicit MainWindowFixture(const std::string& settingsText = {});
    ~MainWindowFixture();

    // Builds the window (after the test has prepared the settings file and folders).
    // An empty plug-in folder means the executable's own, where the build puts rawlib.so.
    TFmain& open(std::shared_ptr<const ThumbnailProvider> thumbnails = nullptr,
        const std::filesystem::path& pluginFolder = {});
    TFmain& window() { return *m_window; }
    // Destroys the window, as the program's end does.
    void destroyWindow() { m_window.reset(); }
    // Shows the window and waits until every painted entry has its thumbnail.
    void showAndLoad();
    // Moves the tree to a folder and refreshes the grid, as a double-click does.
    void refreshFrom(const std::filesystem::path& folder);
    // Points the settings file into a folder that cannot be made, because a plain file holds
    // its name: every save is refused, even for root.
    void makeSettingsUnwritable();

    TempDir dir;
    std::filesystem::path settings;
    RecordingAsker asker;

private:
    QByteArray m_savedDataHome;
    QByteArray m_savedCacheHome;
    std::unique_ptr<TFmain> m_window;
};

// Catches the addresses the program hands to the desktop's URL opener, for http and https.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

template <typename T> T* child(QObject& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// When `variable` names a file, `prepare` sets the scene to look at (it may be empty) and a
// picture of `widget` is saved there; the suite's own runs leave the variable unset.
void saveScreenshotIfAsked(
    QWidget& widget, const char* variable, const std::function<void()>& prepare = {});

} // namespace pelmora::test
