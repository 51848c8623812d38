// Full screen from the grid: F opens it on the current picture with the pictures the grid
// shows, the decision keys act there as in the grid, and leaving it puts the grid on the
// picture seen last.
#include "app/main_window.h"

#include "app/culling_controller.h"
#include "app/decision_actions.h"
#include "app/full_screen_view.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "app/user_asker.h"

#include <QAction>
#include <QMenu>

void TFmain::buildFullScreenAction()
{
    auto* action = new QAction(tr("전체 화면"), ImageMView1);
    action->setObjectName(QStringLiteral("FullScreen"));
    action->setShortcut(QKeySequence(Qt::Key_F));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ImageMView1->addAction(action);
    MView_pop->addAction(action);
    connect(action, &QAction::triggered, this, &TFmain::openFullScreen);
}

void TFmain::openFullScreen()
{
    const QStringList pictures = viewerHost().pictures();
    if (pictures.isEmpty()) {
        UserAsker::current().showMessage(this, tr("이미지를 먼저 선택하세요!"));
        return;
    }
    const QString start = ImageMView1->GetImageFileName(ImageMView1->CurrentImage());
    auto* view = new FullScreenView(pictures, std::max(0, int(pictures.indexOf(start))), this);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setPreload(m_fullScreenPreload, m_fullScreenMemory);
    view->setDecisionSource([this](const QString& path) { return m_culling->decisionOf(path); });
    addDecisionActions(view, [this, view](const pelmora::DecisionChange& change) {
        m_culling->applyToPicture(view->currentPath(), change);
        view->update();
    });
    connect(view, &FullScreenView::leaving, this, [this](const QString& path) {
        const int row = ImageMView1->thumbnailModel()->rowOfPath(path);
        if (row >= 0) {
            ImageMView1->SetCurrentImage(row);
            ImageMView1Click();
        }
        ImageMView1->setFocus(Qt::OtherFocusReason);
    });
    view->setWindowModality(Qt::ApplicationModal);
    view->showFullScreen();
    view->setFocus(Qt::OtherFocusReason);
}
