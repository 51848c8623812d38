#include "app/thumbnail_delegate.h"

#include "app/thumbnail_model.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBoxBackground(Qt::white);
const QColor kBoxBorder(0xC0, 0xC0, 0xC0);      // silver
const QColor kSelectionFrame(0x80, 0x00, 0x00); // maroon
const QColor kSelectedCell(0x4A, 0x3A, 0x3E);
const QColor kHoverCell(0x38, 0x38, 0x3B);
const QColor kCaption(0xD6, 0xD6, 0xD6);
const QColor kCaptionSelected(Qt::white);
const QColor kPlaceholder(0xE4, 0xE4, 0xE4);

constexpr int kShadowOffset = 3;
constexpr int kShadowRadius = 3;
constexpr int kCaptionGap = 6;

} // namespace

ThumbnailDelegate::ThumbnailDelegate(ThumbnailModel* model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

QSize ThumbnailDelegate::cellSize(const QFontMetrics& metrics) const
{
    return {
        m_box.width() + 2 * kMargin, m_box.height() + 2 * kMargin + kCaptionGap + metrics.height()};
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return cellSize(option.fontMetrics);
}

QRect ThumbnailDelegate::boxRect(const QRect& cell) const
{
    return QRect(cell.left() + (cell.width() - m_box.width()) / 2, cell.top() + kMargin,
        m_box.width(), m_box.height());
}

void ThumbnailDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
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
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(box, kBoxBackground);
    painter->setPen(kBoxBorder);
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    paintImage(painter, box, m_model->thumbnail(index.row()));
    if (selected) {
        painter->setPen(kSelectionFrame);
        painter->drawRect(box.adjusted(-2, -2, 1, 1));
    }
    const QRect caption(
        cell.left() + 4, box.bottom() + kCaptionGap, cell.width() - 8, option.fontMetrics.height());
    const QString text = option.fontMetrics.elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, caption.width());
    painter->setPen(selected ? kCaptionSelected : kCaption);
    painter->drawText(caption, Qt::AlignHCenter | Qt::AlignVCenter, text);
    painter->restore();
}

void ThumbnailDelegate::paintShadow(QPainter* painter, const QRect& box) const
{
    // A soft edge made of a few translucent layers, each one pixel wider than the last.
    const QRectF base = QRectF(box).translated(kShadowOffset, kShadowOffset);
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
    if (image == nullptr || image->isNull()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kPlaceholder);
        const int side = std::min(inner.width(), inner.height()) / 3;
        painter->drawEllipse(inner.center(), side / 4, side / 4);
        return;
    }
    QSize size = image->size();
    if (size.width() > inner.width() || size.height() > inner.height())
        size.scale(inner.size(), Qt::KeepAspectRatio);
    const QRect target(inner.left() + (inner.width() - size.width()) / 2,
        inner.top() + (inner.height() - size.height()) / 2, size.width(), size.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, size != image->size());
    painter->drawImage(target, *image);
}
