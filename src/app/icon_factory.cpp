/*
 * Draws the program's icons as vector shapes laid out in a 24 x 24 box. Both icon() and logo() go
 * through render(), which prepares a transparent pixmap and a scaled painter, then looks the
 * number up in kDrawings and calls the matching function. A drawing starts with the pen and the
 * empty brush that render() set, and may change them freely because the painter lasts for one
 * pixmap only. A number that is not in the table yields a fully transparent picture.
 */
#include "app/icon_factory.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const QColor kInk(0xDD, 0xDD, 0xDD);
const QColor kAccent(0x4F, 0xA3, 0xE0);
const QColor kDanger(0xE0, 0x6C, 0x5F);

// Each drawing works in a 24 x 24 box; the painter is scaled to the requested size.
void drawSelectAll(QPainter& p)
{
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            p.drawRoundedRect(QRectF(3 + x * 10, 3 + y * 10, 8, 8), 1.5, 1.5);
    p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({{14, 18}, {17, 21}, {23, 14}}));
}

void drawClearSelection(QPainter& p)
{
    QPen dashed = p.pen();
    // Dash lengths count in pen widths, so with the 1.6 pen {2, 2} asks for dashes and gaps of 3.2
    // units.
    dashed.setStyle(Qt::DashLine);
    dashed.setDashPattern({2, 2});
    p.setPen(dashed);
    p.drawRect(QRectF(3, 3, 18, 18));
    // A fresh solid pen, or the cross would be dashed like the frame.
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 9), QPointF(15, 15));
    p.drawLine(QPointF(15, 9), QPointF(9, 15));
}

void drawDelete(QPainter& p)
{
    p.setPen(QPen(kDanger, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(4, 6), QPointF(20, 6));
    p.drawPolyline(QPolygonF({{9, 6}, {9, 3.5}, {15, 3.5}, {15, 6}}));
    p.drawPolyline(QPolygonF({{6, 6}, {7.2, 21}, {16.8, 21}, {18, 6}}));
    p.drawLine(QPointF(10, 10), QPointF(10, 17));
    p.drawLine(QPointF(14, 10), QPointF(14, 17));
}

void drawConvert(QPainter& p)
{
    p.drawRoundedRect(QRectF(2.5, 3.5, 10, 13), 1.5, 1.5);
    p.setPen(QPen(kAccent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(9, 14), QPointF(20, 14));
    p.drawPolyline(QPolygonF({{16.5, 10.5}, {20, 14}, {16.5, 17.5}}));
    p.setPen(QPen(kInk, 1.4));
    p.drawRoundedRect(QRectF(13.5, 18, 8, 4), 1, 1);
}

void drawView(QPainter& p)
{
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2, 2);
    QPainterPath hills;
    hills.moveTo(4, 18);
    hills.lineTo(9.5, 11);
    hills.lineTo(13.5, 15.5);
    hills.lineTo(16, 13);
    hills.lineTo(20, 18);
    p.setPen(QPen(kAccent, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hills);
    // The brush is set only after the hills are drawn, because drawPath would fill the open
    // outline as well.
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(16.5, 8.5), 1.5, 1.5);
}

void drawRefresh(QPainter& p)
{
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. This
    // arc runs from 60 to 340 degrees and leaves a gap of 80 on the right; the arrowhead below
    // sits at its start, near (16, 5).
    p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
    p.drawPolyline(QPolygonF({{16, 2.5}, {16.5, 6.8}, {12.5, 7.5}}));
}

void drawHelp(QPainter& p)
{
    p.drawEllipse(QRectF(3, 3, 18, 18));
    QFont font = p.font();
    // The font size is in box units as well, so the painter's scale makes the question mark grow
    // with the icon.
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, QStringLiteral("?"));
}

void drawHome(QPainter& p)
{
    p.drawPolyline(QPolygonF({{3, 12}, {12, 4}, {21, 12}}));
    p.drawPolyline(QPolygonF({{6, 10}, {6, 20}, {18, 20}, {18, 10}}));
    p.drawRect(QRectF(10, 14, 4, 6));
}

void drawUpdate(QPainter& p)
{
    p.drawArc(QRectF(3, 3, 18, 18), 0, 360 * 16);
    p.setPen(QPen(kAccent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(12, 7), QPointF(12, 16));
    p.drawPolyline(QPolygonF({{8.5, 12.5}, {12, 16}, {15.5, 12.5}}));
}

void drawAbout(QPainter& p)
{
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
    // The round cap turns this single point into a dot as wide as the pen.
    p.drawPoint(QPointF(12, 7.5));
}

void drawFolder(QPainter& p)
{
    p.drawPolygon(QPolygonF({{2.5, 6}, {9, 6}, {11, 8}, {21.5, 8}, {21.5, 19}, {2.5, 19}}));
}

// Six blades around an open centre, the usual sign for a camera lens.
void drawLogo(QPainter& p)
{
    p.setPen(Qt::NoPen);
    QRadialGradient ring(12, 12, 11);
    ring.setColorAt(0, QColor(0x6A, 0xC1, 0xF5));
    ring.setColorAt(1, QColor(0x1F, 0x6F, 0xB0));
    p.setBrush(ring);
    p.drawEllipse(QRectF(1, 1, 22, 22));
    p.setPen(QPen(QColor(255, 255, 255, 210), 1.2));
    for (int blade = 0; blade < 6; ++blade) {
        // Each blade runs from radius 4 to radius 10.5, turned on by 1.2 radians (about 69
        // degrees), which gives the slanted look. Blade 0 goes from (16, 12) to about (15.8,
        // 21.8).
        const qreal a = qDegreesToRadians(blade * 60.0);
        const QPointF inner(12 + 4 * qCos(a), 12 + 4 * qSin(a));
        const QPointF outer(12 + 10.5 * qCos(a + 1.2), 12 + 10.5 * qSin(a + 1.2));
        p.drawLine(inner, outer);
    }
    // Drawn last, so the centre covers the blades' inner ends, which lie on its rim.
    p.setBrush(QColor(0x12, 0x2A, 0x40));
    p.drawEllipse(QPointF(12, 12), 4, 4);
}

void drawMore(QPainter& p)
{
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({{6, 6}, {12, 12}, {6, 18}}));
    p.drawPolyline(QPolygonF({{12, 6}, {18, 12}, {12, 18}}));
}

using Drawing = void (*)(QPainter&);

// Icon number and its drawing.
struct IconDrawing {
    int which;
    Drawing draw;
};

// A new icon needs an entry here besides its number in the enum; the order does not matter while
// each number appears once.
const IconDrawing kDrawings[] = {
    {IconFactory::Delete, drawDelete},
    {IconFactory::ClearSelection, drawClearSelection},
    {IconFactory::SelectAll, drawSelectAll},
    {IconFactory::Convert, drawConvert},
    {IconFactory::View, drawView},
    {IconFactory::Refresh, drawRefresh},
    {IconFactory::Help, drawHelp},
    {IconFactory::Home, drawHome},
    {IconFactory::Update, drawUpdate},
    {IconFactory::About, drawAbout},
    {IconFactory::Folder, drawFolder},
    {IconFactory::Logo, drawLogo},
    {IconFactory::More, drawMore},
};

// `size` is in logical pixels and `ratio` is device pixels per logical one. A size of 48 x 48 at
// ratio 2 gives a 96 x 96 pixmap, while the painter still works in 48 x 48 and is scaled by 2, so
// one box unit covers 4 device pixels. `ink` colours only the strokes made with the starting pen;
// drawings that set kInk or kAccent themselves ignore it.
QPixmap render(int which, QSize size, qreal ratio, QColor ink)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / 24.0, size.height() / 24.0);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    for (const IconDrawing& drawing : kDrawings) {
        if (drawing.which == which)
            drawing.draw(p);
    }
    return pixmap;
}

} // namespace

namespace IconFactory {

QIcon icon(int which, int size)
{
    QIcon result;
    // The style derives the greyed disabled form from these.
    for (qreal ratio : {1.0, 2.0})
        result.addPixmap(render(which, QSize(size, size), ratio, kInk), QIcon::Normal);
    return result;
}

QPixmap logo(QSize size)
{
    return render(Logo, size, 1.0, kInk);
}

} // namespace IconFactory
