// The main window's two commands that reach outside its own panels: opening the viewer on the
// grid's current image, and asking the maker's server for a newer version.
#include "app/main_window.h"

#include "app/thumbnail_grid.h"
#include "app/user_asker.h"
#include "app/viewer_image_view.h"
#include "app/viewer_window.h"
#include "convert/raw_settings_file.h"
#include "convert/update_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Restores the normal cursor however the opener leaves.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { restore(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    void restore()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }

private:
    bool m_active = true;
};

// Sets the radio boxes the way the settings are applied: each set key, in the order dwb, awb,
// cwb, checks its box over the earlier ones.
void checkWhiteBalanceBoxes(TFView& view, const pelmora::RawSettings& settings)
{
    const std::pair<bool, QRadioButton*> keys[] = {
        {settings.dwb, view.raw_wb1}, {settings.awb, view.raw_wb2}, {settings.cwb, view.raw_wb3}};
    for (const auto& [set, box] : keys) {
        if (set)
            box->setChecked(true);
    }
}

struct UpdateOutcome {
    pelmora::UpdateCheckReply reply;
    QString error;
};

// Runs the request on a worker; the window keeps painting meanwhile, but takes no input, so a
// second check cannot start inside the first.
UpdateOutcome fetchWhilePainting(const pelmora::UpdateCheckRequest& request)
{
    QFutureWatcher<UpdateOutcome> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<UpdateOutcome>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([request] {
        UpdateOutcome outcome;
        try {
            outcome.reply = pelmora::FetchUpdateAnswer(request);
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        return outcome;
    }));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return watcher.result();
}

} // namespace

ViewerHost TFmain::viewerHost()
{
    auto options = [this] {
        pelmora::ViewerSaveOptions o;
        o.quality = JpgQuality->value();
        o.optimizeHuffman = OHCodes->isChecked();
        o.tiffCompressionIndex = std::max(0, TIFF_UNCOMPRESSED->currentIndex());
        for (size_t i = 0; i < o.userFields.size(); ++i)
            o.userFields[i] = EXIF_[i]->text().toStdString();
        return o;
    };
    return {options, [this] { DirTreeViewDblClick(); }};
}

void TFmain::N6Click()
{
    if (ImageMView1->GetMultiSelectedImagesCount() < 1) {
        UserAsker::current().showMessage(this, tr("이미지를 먼저 선택하세요!"));
        return;
    }
    TFView view(this);
    view.setHost(viewerHost());
    const QString path = ImageMView1->GetImageFileName(ImageMView1->CurrentImage());
    view.setFile(path);
    view.session().Params().JPEG_PROGRESSIVE = true;
    view.ImageView1->setFit(true);
    view.ckAutofit->setChecked(true);
    view.ImageZoom->setEnabled(false);
    view.Label3->setText(QStringLiteral("Zoom ( Fit )"));
    view.ImageZoom->setValue(static_cast<int>(std::trunc(view.ImageView1->zoom())));

    BusyCursor cursor;
    pelmora::RawSettings settings;
    try {
        settings = pelmora::ReadRawSettings(QFile::encodeName(path).toStdString());
    } catch (const std::exception& e) {
        // A brightness that is no number: the viewer is not shown.
        cursor.restore();
        UserAsker::current().showError(QString::fromUtf8(e.what()));
        return;
    }
    checkWhiteBalanceBoxes(view, settings);
    view.Ne_bright->setValue(view.session().ApplyOpenerSettings(settings));
    // No current image (a selection without a last click): nothing to load.
    if (!path.isEmpty())
        view.loadBlocking();
    cursor.restore();
    view.fillExifList();
    view.exec();
}

void TFmain::bt_Update()
{
    const pelmora::AppSettings settings = m_settingsFile.load();
    pelmora::UpdateCheckRequest request;
    request.host = settings.updateHost;
    request.referer = m_homePage.toStdString();
    const UpdateOutcome outcome = fetchWhilePainting(request);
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
