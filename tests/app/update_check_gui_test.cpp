/*
 * Runs the main window's update check against a test HTTP server and reads the outcome from the
 * messages the window shows. A test writes the server's host into the settings before the window
 * opens, starts the check by button or by bt_Update(), and waits until isCheckingForUpdate() is
 * false again. NoticeAsker collects notices, questions and errors in separate lists, so a test can
 * also show that no other kind of message appeared. Each server is declared before the window that
 * talks to it and so outlives it.
 */
#include "tests/app/gui_test_support.h"
#include "tests/app/notice_asker.h"

#include "tests/convert/update_check_test_server.h"

#include "app/thumbnail_grid.h"

#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

std::string settingsFor(const std::string& host)
{
    return "[Links]\nHomePage=http://www.pelmora.com/\nUpdateHost=" + host + "\n";
}

// Starts the check as the toolbar does and waits for its answer.
void checkAndWait(TFmain& w)
{
    w.bt_Update();
    // This relies on the flag being up by the time bt_Update() returns, or the wait would end at
    // once. A failed ASSERT leaves only this helper, so the calling test still runs its own
    // checks.
    ASSERT_TRUE(waitFor([&] { return !w.isCheckingForUpdate(); }, 30000));
}

// The expected messages have the form "title|text". This constant must stay above the others,
// which are built from it when the program starts, in order of definition.
const QString kTitle = QStringLiteral("Pelmora v1.1 - RAW image file convert");
const QString kUpToDate = kTitle + QStringLiteral("|최신 버전을 사용 중입니다.");
const QString kNoAnswer = kTitle
    + QStringLiteral("|업그레이드 확인 서버와 연결 할 수 없습니다.\n\n직접 http://www.pelmora.com/ "
                     "으로 방문하세요!");
const QString kNewVersion = kTitle
    + QStringLiteral("|새로운 버전이 있습니다.\n\n지금 홈페이지(www.pelmora.com)로 방문하여 "
                     "다운받을 수 있습니다.");

TEST(UpdateCheck, EachReplyGetsItsMessage)
{
    struct Case {
        std::string status;
        std::string body;
        QString notice;
    };
    // Only the exact body "good" means up to date: a trailing newline or a capital letter already
    // counts as no usable answer. The 404 was answered by a server, so it gets the same notice and
    // not an error.
    const Case cases[] = {
        {"200 OK", "good", kUpToDate},
        {"200 OK", "good\n", kNoAnswer},
        {"200 OK", "Good", kNoAnswer},
        {"404 Not Found", "<html>Not Found</html>", kNoAnswer},
    };
    for (const Case& c : cases) {
        UpdateTestServer server(
            [&](const std::string&) { return UpdateTestServer::reply(c.status, c.body); });
        MainWindowFixture f(settingsFor(server.host()));
        NoticeAsker asker;
        TFmain& w = f.open();
        w.show();
        QTest::mouseClick(child<QToolButton>(w, "spSkinSpeedButton6"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !w.isCheckingForUpdate(); }, 30000));
        EXPECT_EQ(asker.notices, QStringList {c.notice}) << c.body;
        // A single warning icon is expected whatever the text, even for the up-to-date message.
        EXPECT_EQ(asker.icons, QList<QMessageBox::Icon> {QMessageBox::Warning});
        EXPECT_TRUE(asker.questions.isEmpty());
        EXPECT_TRUE(asker.errors.isEmpty());
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(UpdateCheck, NewVersionOffersTheHomePage)
{
    for (bool yes : {true, false}) {
        // The first request is redirected and only /elsewhere says "update", so the question can
        // appear only if the check follows the redirect.
        UpdateTestServer server([](const std::string& target) {
            if (target == "/elsewhere")
                return UpdateTestServer::reply("200 OK", "update");
            return UpdateTestServer::reply("302 Found", "", "Location: /elsewhere\r\n");
        });
        MainWindowFixture f(settingsFor(server.host()));
        NoticeAsker asker;
        asker.answer = yes;
        UrlCatcher urls;
        TFmain& w = f.open();
        checkAndWait(w);
        EXPECT_EQ(asker.questions, QStringList {kNewVersion});
        EXPECT_TRUE(asker.notices.isEmpty());
        // The home page opens only after a yes; a no must leave the catcher empty.
        if (yes)
            EXPECT_EQ(urls.opened, QList<QUrl> {QUrl(QStringLiteral("http://www.pelmora.com/"))});
        else
            EXPECT_TRUE(urls.opened.isEmpty());
    }
}

TEST(UpdateCheck, NetworkFailureIsReportedAsAnErrorOnly)
{
    int closedPort = 0;
    {
        // The server lives just long enough to be given a port. Leaving the block destroys it, so
        // the check then connects to a port where nobody listens.
        UpdateTestServer gone([](const std::string&) { return std::string(); });
        closedPort = gone.port();
    }
    MainWindowFixture f(settingsFor("127.0.0.1:" + std::to_string(closedPort)));
    NoticeAsker asker;
    TFmain& w = f.open();
    checkAndWait(w);
    ASSERT_EQ(asker.errors.size(), 1);
    EXPECT_TRUE(asker.errors[0].startsWith(QStringLiteral("Connection Failed")))
        << asker.errors[0].toStdString();
    EXPECT_TRUE(asker.notices.isEmpty());
    EXPECT_TRUE(asker.questions.isEmpty());
}

// The check waits on a worker: timers fire, clicks take effect and a second click on the
// toolbar starts no second check, all before the answer arrives.
TEST(UpdateCheck, TheWindowAnswersClicksWhileItWaits)
{
    UpdateTestServer server([](const std::string&) {
        // The delay leaves room for the clicks: five ticks of 20 ms need about 100 ms, well inside
        // 800.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return UpdateTestServer::reply("200 OK", "good");
    });
    MainWindowFixture f(settingsFor(server.host()));
    std::filesystem::create_directory(f.dir / "pics");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        writeJpeg(f.dir / "pics" / name, 32, 24, Qt::gray);
    NoticeAsker asker;
    TFmain& w = f.open();
    f.refreshFrom(f.dir / "pics");
    w.show();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    auto* update = child<QToolButton>(w, "spSkinSpeedButton6");
    QTest::mouseClick(update, Qt::LeftButton);
    EXPECT_TRUE(w.isCheckingForUpdate());
    EXPECT_FALSE(update->isEnabled());
    // The button is disabled by now, so this click has no effect; the request count of 1 at the
    // end confirms it.
    QTest::mouseClick(update, Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>(w, "SBT_SelectAll"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return ticks >= 5; }));
    EXPECT_EQ(w.ImageMView1->GetMultiSelectedImagesCount(), 3);
    EXPECT_TRUE(asker.notices.isEmpty()) << "the answer came before the clicks were handled";
    ASSERT_TRUE(waitFor([&] { return !w.isCheckingForUpdate(); }, 30000));
    EXPECT_EQ(asker.notices, QStringList {kUpToDate});
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(update->isEnabled());
}

// Closing the window while the server takes its time neither waits for it nor answers later.
TEST(UpdateCheck, ClosingTheWindowDropsAPendingCheck)
{
    UpdateTestServer server([](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return UpdateTestServer::reply("200 OK", "good");
    });
    MainWindowFixture f(settingsFor(server.host()));
    NoticeAsker asker;
    f.open().bt_Update();
    f.destroyWindow();
    // Much shorter than the server's 1500 ms, so the window is gone while the request is still
    // open.
    QTest::qWait(100);
    // Wait for the worker to finish and then deliver whatever it queued; without both steps a late
    // message would go unnoticed and the test would pass too early.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(asker.notices.isEmpty());
    EXPECT_TRUE(asker.errors.isEmpty());
}

} // namespace
