/*
 * Paints a picture's decision over its thumbnail: a cross on a dimmed picture or a strip of stars,
 * then a coloured corner for the label, then a badge for a pair. Sizes are taken from the box and
 * clamped, so the marks stay readable on small thumbnails and modest on large ones.
 * colourOfLabel() also serves other views, which keeps the label colours the same everywhere it is
 * used.
 */
#include "app/decision_overlay.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor kStrip(0, 0, 0, 150);
const QColor kStarOn(0xFF, 0xC8, 0x3D);
const QColor kStarOff(0xFF, 0xFF, 0xFF, 90);
const QColor kReject(0xE0, 0x30, 0x30);
const QColor kDim(0x20, 0x20, 0x20, 140);
const QColor kPairBadge(0x2E, 0x2E, 0x33, 210);

QPainterPath starPath(const QPointF& centre, double radius)
{
    QPainterPath path;
    // Ten points 36 degrees apart, by turns on the full radius and on 0.45 of it. Since y grows
    // downwards, starting at -90 degrees puts the first tip on top: for radius 10 it lies 10 above
    // the centre.
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? radius : radius * 0.45;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

void paintStars(QPainter* painter, const QRect& box, int stars)
{
    // A box 90 high would give 10 and gets 12; one 150 high gives 16; from 180 on it stays at 20.
    const int height = std::clamp(box.height() / 9, 12, 20);
    const QRect strip(box.left() + 1, box.bottom() - height, box.width() - 2, height);
    painter->fillRect(strip, kStrip);
    const double radius = height * 0.38;
    for (int i = 0; i < pelmora::PictureDecision::kMaxStars; ++i) {
        // With a strip 20 high the radius is 7.6 and the stars stand about 17.5 apart, the first
        // 12 from the left, so five of them take up about 90 pixels.
        const QPointF centre(
            strip.left() + height * 0.6 + i * radius * 2.3, strip.center().y() + 1);
        painter->fillPath(starPath(centre, radius), i < stars ? kStarOn : kStarOff);
    }
}

void paintLabel(QPainter* painter, const QRect& box, pelmora::ColourLabel label)
{
    const int side = std::clamp(box.width() / 7, 12, 22);
    QPainterPath corner;
    // QRect's right() and bottom() name the last pixel inside, hence the + 1 to reach the true
    // edge.
    corner.moveTo(box.right() + 1 - side, box.bottom() + 1);
    corner.lineTo(box.right() + 1, box.bottom() + 1 - side);
    corner.lineTo(box.right() + 1, box.bottom() + 1);
    corner.closeSubpath();
    painter->fillPath(corner, colourOfLabel(label));
    painter->setPen(QPen(colourOfLabel(label), 2));
    painter->drawLine(box.bottomLeft() + QPoint(1, 0), box.bottomRight());
}

void paintReject(QPainter* painter, const QRect& box)
{
    painter->fillRect(box.adjusted(1, 1, -1, -1), kDim);
    const int side = std::clamp(box.width() / 4, 16, 40);
    const QRectF mark(box.center().x() - side / 2.0, box.center().y() - side / 2.0, side, side);
    painter->setPen(QPen(kReject, std::max(2.5, side / 7.0), Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(mark.topLeft(), mark.bottomRight());
    painter->drawLine(mark.topRight(), mark.bottomLeft());
}

void paintPairBadge(QPainter* painter, const QRect& box)
{
    QFont font = painter->font();
    font.setPixelSize(std::clamp(box.height() / 13, 8, 12));
    font.setBold(true);
    painter->setFont(font);
    const QString text = QStringLiteral("RAW+JPG");
    // Only the size of this rectangle is used: its origin is relative to the text's baseline, so
    // the badge takes its place from the box.
    const QRect textRect = QFontMetrics(font).boundingRect(text).adjusted(-4, -1, 4, 1);
    const QRect badge(box.left() + 4, box.top() + 4, textRect.width(), textRect.height());
    QPainterPath path;
    path.addRoundedRect(QRectF(badge), 3, 3);
    painter->fillPath(path, kPairBadge);
    painter->setPen(Qt::white);
    painter->drawText(badge, Qt::AlignCenter, text);
}

} // namespace

QColor colourOfLabel(pelmora::ColourLabel label)
{
    switch (label) {
    case pelmora::ColourLabel::Red:
        return QColor(0xE0, 0x3C, 0x3C);
    case pelmora::ColourLabel::Yellow:
        return QColor(0xF0, 0xC8, 0x20);
    case pelmora::ColourLabel::Green:
        return QColor(0x3C, 0xB0, 0x4C);
    case pelmora::ColourLabel::Blue:
        return QColor(0x3C, 0x78, 0xE0);
    case pelmora::ColourLabel::Purple:
        return QColor(0x9A, 0x4C, 0xD0);
    case pelmora::ColourLabel::None:
        break;
    }
    // No label gives an invalid colour, so callers check for None before painting with it.
    return QColor();
}

void paintDecisionOverlay(
    QPainter* painter, const QRect& box, const pelmora::PictureDecision& decision, bool paired)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The reject goes first because it dims the whole box; label and badge painted after it keep
    // their full colours. A rejected picture shows no stars, whatever its rating.
    if (decision.rejected())
        paintReject(painter, box);
    else if (decision.rating > 0)
        paintStars(painter, box, decision.rating);
    if (decision.label != pelmora::ColourLabel::None)
        paintLabel(painter, box, decision.label);
    if (paired)
        paintPairBadge(painter, box);
}
