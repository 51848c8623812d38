#include "tests/app/gui_test_support.h"

#include "app/folder_tree.h"
#include "app/pelmora_application.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "app/ui_language.h"
#include "imaging/ie_file_format_registry.h"
#include "rawplugin/ext_io_plugin_registration.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace pelmora::test {

namespace {

// One application object for the whole test program, on the offscreen platform unless the
// caller chose another.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<PelmoraApplication>(m_argc, m_argv);
        // The texts the tests compare are the program's own, whatever the machine's language;
        // a test of another language sets it and puts this one back.
        applyUiLanguage(*m_app, UiLanguage::Korean);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[16] = "pelmora_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<PelmoraApplication> m_app;
};

[[maybe_unused]] ::testing::Environment* const g_environment
    = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(10);
    }
    return true;
}

void writeJpeg(const std::filesystem::path& file, int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPEG")) << file;
}

void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

UrlCatcher::UrlCatcher()
{
    for (const char* scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlCatcher::~UrlCatcher()
{
    for (const char* scheme : {"http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

MainWindowFixture::MainWindowFixture(const std::string& settingsText)
    : settings(dir / "pelmora.ini")
    , m_savedDataHome(qgetenv("XDG_DATA_HOME"))
    , m_savedCacheHome(qgetenv("XDG_CACHE_HOME"))
{
    if (!settingsText.empty())
        writeText(settings, settingsText);
    // Deleted files go to a trash of the test's own, never the user's.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir / "xdg-data").string()));
    // Thumbnails go to a cache of the test's own as well.
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((dir / "xdg-cache").string()));
}

MainWindowFixture::~MainWindowFixture()
{
    if (m_savedDataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    if (m_savedCacheHome.isEmpty())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", m_savedCacheHome);
    m_window.reset();
    // The registry is the process's: leave it as the next test expects to find it.
    IEUnregisterExtIOPlugins();
    IEFileFormatsRestoreBuiltins();
}

TFmain& MainWindowFixture::open(
    std::shared_ptr<const ThumbnailProvider> thumbnails, const std::filesystem::path& pluginFolder)
{
    TFmainSetup setup;
    setup.pluginFolder = pluginFolder;
    setup.settingsFile = settings;
    setup.thumbnails = std::move(thumbnails);
    m_window = std::make_unique<TFmain>(setup);
    return *m_window;
}

void MainWindowFixture::showAndLoad()
{
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    ThumbnailModel* model = m_window->ImageMView1->thumbnailModel();
    ASSERT_TRUE(waitFor([&] {
        if (model->pendingCount() > 0)
            return false;
        // Every entry in view has been painted, so asked for, so delivered.
        for (int row = 0; row < model->rowCount(); ++row) {
            if (m_window->ImageMView1->visualRect(model->index(row))
                    .intersects(m_window->ImageMView1->viewport()->rect())
                && model->thumbnail(row) == nullptr)
                return false;
        }
        return true;
    }));
}

void MainWindowFixture::refreshFrom(const std::filesystem::path& folder)
{
    m_window->DirTreeView->SetPath(QString::fromStdString(folder.string()));
    m_window->DirTreeViewDblClick();
}

void MainWindowFixture::makeSettingsUnwritable()
{
    writeText(dir / "not-a-folder", "plain file");
    settings = dir / "not-a-folder" / "pelmora.ini";
}

void saveScreenshotIfAsked(
    QWidget& widget, const char* variable, const std::function<void()>& prepare)
{
    const QByteArray file = qgetenv(variable);
    if (file.isEmpty())
        return;
    if (prepare)
        prepare();
    // Lets layouts, queued repaints and decoded pictures settle before the grab.
    QTest::qWait(100);
    EXPECT_TRUE(widget.grab().save(QString::fromLocal8Bit(file))) << variable;
}

} // namespace pelmora::test
