// Culling in the main window: the filter bar above the grid, the keys and menu entries that
// set stars, labels and rejects, the decisions drawn on the thumbnails, and the settings the
// bar keeps.
#include "app/main_window.h"

#include "app/cull_filter_bar.h"
#include "app/culling_controller.h"
#include "app/decision_actions.h"
#include "app/decision_overlay.h"
#include "app/thumbnail_delegate.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "app/user_asker.h"
#include "app/viewer_window.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

QWidget* TFmain::buildCullingGrid()
{
    m_culling = new CullingController(ImageMView1, this);
    m_culling->setObjectName(QStringLiteral("Culling"));
    ImageMView1->thumbnailDelegate()->setOverlay(
        [this](QPainter* painter, const QRect& box, const QModelIndex& index) {
            const QString path = index.data(ThumbnailModel::PathRole).toString();
            paintDecisionOverlay(
                painter, box, m_culling->decisionOf(path), !m_culling->companionOf(path).isEmpty());
        });
    connect(m_culling, &CullingController::refillWanted, this, [this] {
        if (!m_gridFolder.isEmpty())
            fillGridFromTree(false);
    });

    QMenu* menu = MView_pop->addMenu(tr("평가"));
    menu->setObjectName(QStringLiteral("DecisionMenu"));
    menu->addActions(addDecisionActions(ImageMView1,
        [this](const pelmora::DecisionChange& change) { m_culling->applyToSelection(change); }));
    menu->addSeparator();
    QAction* stemSidecar = menu->addAction(tr("새 사이드카를 NAME.xmp로 만들기"));
    stemSidecar->setObjectName(QStringLiteral("StemSidecar"));
    stemSidecar->setCheckable(true);
    connect(stemSidecar, &QAction::toggled, this, [this](bool on) {
        m_culling->setSidecarNaming(
            on ? pelmora::SidecarNaming::StemOnly : pelmora::SidecarNaming::WithExtension);
        saveCullingSettings();
    });

    buildFullScreenAction();
    m_cullBar = new CullFilterBar(m_culling);
    connect(m_cullBar, &CullFilterBar::changed, this, &TFmain::saveCullingSettings);
    connect(m_cullBar, &CullFilterBar::selectShownRequested, this, [this] {
        ImageMView1->SelectShown();
        ImageMView1->setFocus(Qt::OtherFocusReason);
    });

    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("GridWithFilter"));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_cullBar);
    layout->addWidget(ImageMView1, 1);
    return holder;
}

void TFmain::loadCullingSettings(const pelmora::AppSettings& settings)
{
    m_cullBar->load(settings);
    m_fullScreenPreload = std::clamp(settings.fullScreenPreload, 0, 20);
    m_fullScreenMemory = qint64(std::clamp(settings.fullScreenMemoryMb, 64, 16384)) << 20;
    if (auto* stem = MView_pop->findChild<QAction*>(QStringLiteral("StemSidecar"))) {
        const QSignalBlocker quiet(stem);
        stem->setChecked(settings.cullStemSidecar);
    }
}

// The filter and the order belong to the way of working, not to a save button: kept at once,
// and a settings file that cannot be written costs only that.
void TFmain::saveCullingSettings()
{
    pelmora::AppSettings s = currentSettings();
    m_cullBar->store(s);
    try {
        m_settingsFile.save(pelmora::AppSettingsGroup::Culling, s);
    } catch (const std::exception&) {
    }
}

// The JPEGs of the pairs among `doomed`, when the user wants them gone too: Yes takes both
// files of each pair, No only the RAW shown, Cancel nothing (`cancelled`).
QStringList TFmain::pairFilesToDelete(const QStringList& doomed, bool& cancelled)
{
    cancelled = false;
    QStringList companions;
    for (const QString& path : doomed)
        if (const QString companion = m_culling->companionOf(path); !companion.isEmpty())
            companions.append(companion);
    if (companions.isEmpty())
        return {};
    const QString text = tr("선택한 사진 중 %1장은 RAW+JPG 쌍입니다.\n\n"
                            "예: RAW와 JPEG를 모두 삭제\n아니요: RAW만 삭제하고 JPEG는 남김")
                             .arg(companions.size());
    switch (UserAsker::current().askYesNoCancel(this, tr("파일삭제"), text)) {
    case UserAsker::Answer::Yes:
        return companions;
    case UserAsker::Answer::No:
        return {};
    case UserAsker::Answer::Cancel:
        break;
    }
    cancelled = true;
    return {};
}

void TFmain::addViewerDecisions(TFView& view)
{
    addDecisionActions(&view, [this, &view](const pelmora::DecisionChange& change) {
        m_culling->applyToPicture(view.file(), change);
    });
}
