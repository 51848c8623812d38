/*
 * Draws the label's text cut to the present width and reports no width of its own, so a long text
 * cannot push a layout wider.
 */
#include "app/elided_label.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(text, parent)
    , m_mode(mode)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Shortening cuts characters, so markup has to count as plain text, or a tag could be cut in
    // two.
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {0, QLabel::sizeHint().height()};
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), m_mode, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    const QString shown = shownText();
    // The hint follows the text: set here, where the width that decides it is known.
    const QString hint = shown == text() ? QString() : text();
    // Painting happens often; the hint is set only when it changes.
    if (toolTip() != hint)
        setToolTip(hint);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shown,
        foregroundRole());
}
