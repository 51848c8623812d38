/*
 * Draws a grid cell in layers from back to front, so each step may cover what an earlier one left.
 * cellSize and boxRect share the same margin, which keeps the size told to the view and the places
 * painted in step; a change to the box size or the details line therefore needs a new layout, not
 * just a repaint. The picture helpers receive the box rectangle and work inward from it, while the
 * caption hangs from the box's lower edge. Smoothing is switched on only for curves and slanted
 * lines and off again for straight edges.
 */
#include "app/thumbnail_delegate.h"

#include "app/thumbnail_model.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor kBoxBackground(Qt::white);
const QColor kBoxBorder(0xC0, 0xC0, 0xC0);      // silver
const QColor kSelectionFrame(0x80, 0x00, 0x00); // maroon
// Selection and hover must tell apart at a glance; the keyboard's place has a frame of its own.
const QColor kSelectedCell(0x5C, 0x36, 0x3E);
const QColor kHoverCell(0x3C, 0x3C, 0x40);
const QColor kFocusFrame(0x6F, 0xA8, 0xDC);
// Transparent parts of a picture show through to a checkerboard, as image editors draw them.
const QColor kCheckLight(0xCC, 0xCC, 0xCC);
const QColor kCheckDark(0x99, 0x99, 0x99);
// Side of one checkerboard square in pixels.
constexpr int kCheckSide = 6;
const QColor kCaption(0xD6, 0xD6, 0xD6);
const QColor kCaptionSelected(Qt::white);
const QColor kPlaceholder(0xE4, 0xE4, 0xE4);
const QColor kPlaceholderInk(0x9A, 0x9A, 0x9A);
const QColor kDetails(0x9C, 0x9C, 0xA2);
// The same blue as the style sheet's accent colour, #3d6a99; the two are separate constants.
const QColor kBadge(0x3D, 0x6A, 0x99);

// The outermost shadow layer grows by radius - 1, so the shadow reaches 3 + 2 = 5 pixels past the
// box at the right and bottom, which fits in the margin of 8.
constexpr int kShadowOffset = 3;
constexpr int kShadowRadius = 3;
constexpr int kCaptionGap = 6;

} // namespace

// The model is held as a plain pointer and not owned, so it has to live as long as entries are
// painted.
ThumbnailDelegate::ThumbnailDelegate(ThumbnailModel* model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

// With a box of 150 x 150 and a font 16 pixels high, a cell is 150 + 16 = 166 wide and 150 + 16 +
// 6 + 16 = 188 high, or 204 with the details line.
QSize ThumbnailDelegate::cellSize(const QFontMetrics& metrics) const
{
    const int lines = m_details ? 2 : 1;
    return {m_box.width() + 2 * kMargin,
        m_box.height() + 2 * kMargin + kCaptionGap + lines * metrics.height()};
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return cellSize(option.fontMetrics);
}

// Centred across the cell but fixed to its top margin, so extra height goes to the caption below.
QRect ThumbnailDelegate::boxRect(const QRect& cell) const
{
    return QRect(cell.left() + (cell.width() - m_box.width()) / 2, cell.top() + kMargin,
        m_box.width(), m_box.height());
}

void ThumbnailDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The painter is shared with the other entries of the view, so its pen, brush and hints are
    // put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Two pixels in on each side, so the grounds of neighbouring cells stay four pixels apart.
    const QRect cell = option.rect.adjusted(2, 2, -2, -2);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected || (option.state & QStyle::State_MouseOver)) {
        QPainterPath path;
        path.addRoundedRect(QRectF(cell), 4, 4);
        painter->fillPath(path, selected ? kSelectedCell : kHoverCell);
    }
    const QRect box = boxRect(option.rect);
    if (m_shadow)
        paintShadow(painter, box);
    // Without smoothing, the one-pixel border falls on whole pixels and stays sharp.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(box, kBoxBackground);
    painter->setPen(kBoxBorder);
    // An outline drawn with a one-pixel pen covers one pixel more than the rectangle's width and
    // height, hence the -1.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    // The row goes straight to the model, so the view must show this very model and not a proxy
    // with rows of its own. The result may be null, which paintImage handles.
    const QImage* image = m_model->thumbnail(index.row());
    if (index.data(ThumbnailModel::PlaceholderRole).toBool())
        paintPlaceholder(painter, box);
    else
        paintImage(painter, box, image);
    if (index.data(ThumbnailModel::RawSettingsRole).toBool())
        paintBadge(painter, box);
    // The overlay is foreign code: its own save and restore keep its painter changes out of the
    // steps that follow.
    if (m_overlay) {
        painter->save();
        m_overlay(painter, box, index);
        painter->restore();
    }
    if (selected) {
        painter->setPen(kSelectionFrame);
        painter->drawRect(box.adjusted(-2, -2, 1, 1));
    }
    paintCaption(painter, option, index, cell, box);
    if (option.state & QStyle::State_HasFocus) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(kFocusFrame, 1.5, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(cell).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    painter->restore();
}

// Takes the inset cell for the width and the box for the height. In a cell 166 wide the inset
// leaves 162, and the text gets 154.
void ThumbnailDelegate::paintCaption(QPainter* painter, const QStyleOptionViewItem& option,
    const QModelIndex& index, const QRect& cell, const QRect& box) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const int lineHeight = option.fontMetrics.height();
    QRect line(cell.left() + 4, box.bottom() + kCaptionGap, cell.width() - 8, lineHeight);
    // Cut in the middle, so a long name keeps its beginning and its extension.
    const QString name = option.fontMetrics.elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, line.width());
    painter->setPen(selected ? kCaptionSelected : kCaption);
    painter->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, name);
    if (!m_details)
        return;
    line.translate(0, lineHeight);
    const QString details = option.fontMetrics.elidedText(
        index.data(ThumbnailModel::DetailsRole).toString(), Qt::ElideRight, line.width());
    painter->setPen(selected ? kCaptionSelected : kDetails);
    painter->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, details);
}

void ThumbnailDelegate::paintShadow(QPainter* painter, const QRect& box) const
{
    // A soft edge made of a few translucent layers, each one pixel wider than the last.
    const QRectF base = QRectF(box).translated(kShadowOffset, kShadowOffset);
    // Widest layer first: the rings 3, 2, 1 grow by 2, 1, 0 pixels with an opacity of 40, 65, 90.
    // They overlap, so the shadow darkens towards the box.
    for (int ring = kShadowRadius; ring >= 1; --ring) {
        QPainterPath path;
        path.addRoundedRect(base.adjusted(-ring + 1, -ring + 1, ring - 1, ring - 1), ring, ring);
        painter->fillPath(path, QColor(0, 0, 0, 40 + 25 * (kShadowRadius - ring)));
    }
}

void ThumbnailDelegate::paintImage(QPainter* painter, const QRect& box, const QImage* image) const
{
    // One white pixel inside the border, then the picture centred and shrunk to fit.
    const QRect inner = box.adjusted(kBorder, kBorder, -kBorder, -kBorder);
    // No picture yet: a small grey dot in the middle. An inner side of 146 gives 146 / 3 = 48 and
    // a radius of 12.
    if (image == nullptr || image->isNull()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kPlaceholder);
        const int side = std::min(inner.width(), inner.height()) / 3;
        painter->drawEllipse(inner.center(), side / 4, side / 4);
        return;
    }
    QSize size = image->size();
    // Only ever shrinks; a smaller picture keeps its size. The grid asks for thumbnails by the
    // box's longer side, so a box that isn't square can still need this: 146 x 146 in an inner
    // area of 146 x 96 becomes 96 x 96.
    if (size.width() > inner.width() || size.height() > inner.height())
        size.scale(inner.size(), Qt::KeepAspectRatio);
    const QRect target(inner.left() + (inner.width() - size.width()) / 2,
        inner.top() + (inner.height() - size.height()) / 2, size.width(), size.height());
    // This tests the image format, not the pixels, so an opaque picture with an alpha channel gets
    // the squares too, hidden beneath it.
    if (image->hasAlphaChannel())
        paintChecks(painter, target);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, size != image->size());
    painter->drawImage(target, *image);
}

void ThumbnailDelegate::paintChecks(QPainter* painter, const QRect& area) const
{
    painter->fillRect(area, kCheckLight);
    for (int y = area.top(); y <= area.bottom(); y += kCheckSide) {
        for (int x = area.left(); x <= area.right(); x += kCheckSide) {
            // Squares are counted from the area's own corner, so the pattern doesn't shift while
            // scrolling. The last ones are clipped: in a width of 20 they start at 0, 6, 12 and
            // 18, and the fourth is 2 wide.
            if (((x - area.left()) / kCheckSide + (y - area.top()) / kCheckSide) % 2 == 1)
                painter->fillRect(
                    QRect(x, y, kCheckSide, kCheckSide).intersected(area), kCheckDark);
        }
    }
}

// A file whose picture cannot be made but whose metadata can: a frame with a crossed-out
// picture, so it reads as "here, but not viewable" rather than "still loading".
void ThumbnailDelegate::paintPlaceholder(QPainter* painter, const QRect& box) const
{
    const QRect inner = box.adjusted(kBorder, kBorder, -kBorder, -kBorder);
    // Two fifths of the shorter inner side, at least 12: 146 gives 58, and so an icon 58 wide and
    // 46.4 high.
    const int side = std::max(12, std::min(inner.width(), inner.height()) * 2 / 5);
    const QRectF icon(
        inner.center().x() - side / 2.0, inner.center().y() - side * 0.4, side, side * 0.8);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(kPlaceholderInk, std::max(1.5, side / 24.0)));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(icon, side / 12.0, side / 12.0);
    // The stroke runs from lower left to upper right, stopping short of both corners.
    painter->drawLine(icon.bottomLeft() + QPointF(side * 0.15, -side * 0.15),
        icon.topRight() + QPointF(-side * 0.15, side * 0.15));
    painter->drawEllipse(
        icon.topLeft() + QPointF(side * 0.3, side * 0.25), side / 12.0, side / 12.0);
    painter->setRenderHint(QPainter::Antialiasing, false);
}

// The picture has its own white balance and brightness on file: a small round mark with two
// slider lines in the box's upper right corner.
void ThumbnailDelegate::paintBadge(QPainter* painter, const QRect& box) const
{
    // An eighth of the box's width, held between 12 and 20 so it stays readable on small boxes and
    // modest on large ones; 150 gives 18.
    const int side = std::clamp(box.width() / 8, 12, 20);
    const QRectF mark(box.right() - side - 3, box.top() + 3, side, side);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(Qt::white, 1));
    painter->setBrush(kBadge);
    painter->drawEllipse(mark);
    painter->setPen(QPen(Qt::white, std::max(1.2, side / 10.0), Qt::SolidLine, Qt::RoundCap));
    // Both lines span the middle half of the mark.
    const double left = mark.left() + side * 0.25;
    const double right = mark.right() - side * 0.25;
    for (const double y : {mark.top() + side * 0.38, mark.top() + side * 0.62})
        painter->drawLine(QPointF(left, y), QPointF(right, y));
    painter->setBrush(Qt::white);
    // The knobs sit near opposite ends, the upper one left and the lower one right, at the same
    // heights as the lines.
    painter->drawEllipse(
        QPointF(left + side * 0.15, mark.top() + side * 0.38), side * 0.07, side * 0.07);
    painter->drawEllipse(
        QPointF(right - side * 0.15, mark.top() + side * 0.62), side * 0.07, side * 0.07);
    painter->setRenderHint(QPainter::Antialiasing, false);
}
