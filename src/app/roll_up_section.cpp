/*
 * Puts a caption button over a body widget and hides or shows the body when the caption is
 * toggled. Clicks and calls both end in setRolled(), which compares the request with the body's
 * hidden flag and ignores one that changes nothing.
 */
#include "app/roll_up_section.h"

#include <QToolButton>
#include <QVBoxLayout>

RollUpSection::RollUpSection(const QString& caption, bool canRoll, QWidget* parent)
    : QWidget(parent)
    , m_caption(new QToolButton(this))
    , m_body(new QWidget(this))
    , m_bodyLayout(new QVBoxLayout(m_body))
    , m_canRoll(canRoll)
{
    m_caption->setObjectName(QStringLiteral("RollCaption"));
    m_caption->setText(caption);
    m_caption->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_caption->setCheckable(canRoll);
    m_caption->setChecked(true);
    m_caption->setArrowType(canRoll ? Qt::DownArrow : Qt::NoArrow);
    m_caption->setFocusPolicy(Qt::NoFocus);
    m_body->setObjectName(QStringLiteral("RollBody"));
    m_bodyLayout->setContentsMargins(8, 6, 8, 8);
    m_bodyLayout->setSpacing(4);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_caption);
    layout->addWidget(m_body, 1);
    if (canRoll)
        connect(m_caption, &QToolButton::toggled, this, [this](bool open) { setRolled(!open); });
}

bool RollUpSection::isRolled() const
{
    // isHidden() reads the body's own flag; isVisible() would also be false while the window is
    // not shown.
    return m_body->isHidden();
}

void RollUpSection::setRolled(bool rolled)
{
    if (!m_canRoll || rolled == isRolled())
        return;
    // The body changes first: setChecked() emits toggled, which re-enters setRolled(), and that
    // inner call must find the new state in place and return, or rolledChanged would go out twice.
    m_body->setVisible(!rolled);
    m_caption->setChecked(!rolled);
    m_caption->setArrowType(rolled ? Qt::RightArrow : Qt::DownArrow);
    setSizePolicy(QSizePolicy::Preferred, rolled ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    emit rolledChanged(rolled);
}
