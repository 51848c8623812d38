/*
 * Draws check box and radio button indicators by hand and leaves the other primitives to Fusion.
 * drawPrimitive() picks the shape and hands the option to drawIndicator(), which takes the state
 * from the On and Enabled flags and the size from the option's rectangle. standardIcon() replaces
 * the toolbar overflow icon in the same way and passes on the rest.
 */
#include "app/pelmora_style.h"

#include "app/icon_factory.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

const QColor kAccent(0x3D, 0x8B, 0xD9);
const QColor kEdge(0x6E, 0x6E, 0x75);
const QColor kWell(0x1F, 0x1F, 0x21);

void drawIndicator(const QStyleOption* option, QPainter* painter, bool round)
{
    const bool on = option->state & QStyle::State_On;
    const bool enabled = option->state & QStyle::State_Enabled;
    // A square is centred in the rectangle so that an uneven one does not stretch the mark. For 13
    // x 13, the 1.5 inset on each side leaves a 10 x 10 square.
    const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // The painter is the caller's, so the pen, brush, opacity and hint set here are put back by
    // restore() below.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(enabled ? 1.0 : 0.45);
    painter->setPen(QPen(on ? kAccent : kEdge, 1));
    painter->setBrush(on && !round ? kAccent : kWell);
    if (round)
        painter->drawEllipse(square);
    else
        painter->drawRoundedRect(square, 2.5, 2.5);
    if (on && round) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kAccent);
        painter->drawEllipse(square.center(), side * 0.27, side * 0.27);
    } else if (on) {
        // The points are fractions of the side, so the tick scales with the indicator: with side
        // 10 it runs from (2.2, 5.2) through (4.2, 7.2) to (7.8, 3.0).
        QPainterPath tick;
        tick.moveTo(square.left() + side * 0.22, square.top() + side * 0.52);
        tick.lineTo(square.left() + side * 0.42, square.top() + side * 0.72);
        tick.lineTo(square.left() + side * 0.78, square.top() + side * 0.30);
        painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    }
    painter->restore();
}

} // namespace

// The proxy takes ownership of the Fusion style it wraps.
PelmoraStyle::PelmoraStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void PelmoraStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
    QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_IndicatorCheckBox:
        drawIndicator(option, painter, false);
        return;
    case PE_IndicatorRadioButton:
        drawIndicator(option, painter, true);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

QIcon PelmoraStyle::standardIcon(
    StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton)
        return IconFactory::icon(IconFactory::More, 16);
    return QProxyStyle::standardIcon(icon, option, widget);
}
