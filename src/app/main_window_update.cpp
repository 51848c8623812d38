// The main window's update check: asks the maker's server whether a newer version exists. The
// request runs on a worker, so the window goes on answering clicks and keys while it waits.
#include "app/main_window.h"

#include "app/user_asker.h"
#include "convert/update_check.h"

#include <QAction>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QMenu>
#include <QToolButton>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <utility>

struct UpdateOutcome {
    pelmora::UpdateCheckReply reply;
    QString error;
};

namespace {

UpdateOutcome fetch(const pelmora::UpdateCheckRequest& request)
{
    UpdateOutcome outcome;
    try {
        outcome.reply = pelmora::FetchUpdateAnswer(request);
    } catch (const std::exception& e) {
        outcome.error = QString::fromUtf8(e.what());
    }
    return outcome;
}

// The check's two triggers, greyed out while it waits: one question at a time.
void enableCheckCommands(TFmain& window, bool enabled)
{
    if (auto* button = window.findChild<QToolButton*>(QStringLiteral("spSkinSpeedButton6")))
        button->setEnabled(enabled);
    if (auto* item = window.MView_pop->findChild<QAction*>(QStringLiteral("N8")))
        item->setEnabled(enabled);
}

} // namespace

bool TFmain::isCheckingForUpdate() const
{
    return m_updateCheck != nullptr;
}

void TFmain::bt_Update()
{
    if (m_updateCheck)
        return;
    const pelmora::AppSettings settings = m_settingsFile.load();
    pelmora::UpdateCheckRequest request;
    request.host = settings.updateHost;
    request.referer = m_homePage.toStdString();
    // Closing the window calls the check off, so the program does not linger until its
    // time-out.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    request.cancelled = cancelled;
    m_updateCheck = new QFutureWatcher<UpdateOutcome>(this);
    connect(m_updateCheck, &QObject::destroyed, [cancelled] { cancelled->store(true); });
    connect(m_updateCheck, &QFutureWatcherBase::finished, this, [this] {
        QFutureWatcher<UpdateOutcome>* watcher = std::exchange(m_updateCheck, nullptr);
        const UpdateOutcome outcome = watcher->result();
        watcher->deleteLater();
        enableCheckCommands(*this, true);
        showUpdateAnswer(outcome);
    });
    enableCheckCommands(*this, false);
    m_updateCheck->setFuture(QtConcurrent::run(fetch, request));
}

void TFmain::showUpdateAnswer(const UpdateOutcome& outcome)
{
    if (!outcome.error.isEmpty()) {
        UserAsker::current().showError(outcome.error);
        return;
    }
    const QString title = windowTitle();
    switch (pelmora::ClassifyUpdateAnswer(outcome.reply.body)) {
    case pelmora::UpdateAnswer::UpToDate:
        UserAsker::current().showNotice(
            this, title, tr("최신 버전을 사용 중입니다."), QMessageBox::Warning);
        return;
    case pelmora::UpdateAnswer::NewVersion: {
        const QString text = tr("새로운 버전이 있습니다.\n\n지금 홈페이지(%1)로 방문하여 "
                                "다운받을 수 있습니다.")
                                 .arg(QUrl(m_homePage).host());
        if (UserAsker::current().askYesNo(this, title, text))
            QDesktopServices::openUrl(QUrl(m_homePage));
        return;
    }
    case pelmora::UpdateAnswer::Unknown:
        break;
    }
    UserAsker::current().showNotice(this, title,
        tr("업그레이드 확인 서버와 연결 할 수 없습니다.\n\n직접 %1 으로 방문하세요!")
            .arg(m_homePage),
        QMessageBox::Warning);
}
