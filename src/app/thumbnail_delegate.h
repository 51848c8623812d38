#pragma once

#include <QStyledItemDelegate>

#include <functional>

class ThumbnailModel;

// Paints one grid entry: the thumbnail on a white box with a silver border (transparent pictures
// on a checkerboard), its soft shadow, the maroon selection frame, a dashed frame round the
// keyboard's current entry, a badge when the picture has its own RAW settings, and the file name
// beneath (with its size and date on a second line when asked for). Painting an entry is what
// asks the model for its thumbnail, so only entries that are seen get one.
class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ThumbnailDelegate(ThumbnailModel* model, QObject* parent);

    void setBoxSize(QSize box) { m_box = box; }
    QSize boxSize() const { return m_box; }
    void setShadow(bool on) { m_shadow = on; }
    bool shadow() const { return m_shadow; }
    // Drawn over the box after the picture and its badge (the picture's decisions, say).
    using Overlay = std::function<void(QPainter*, const QRect& box, const QModelIndex&)>;
    void setOverlay(Overlay overlay) { m_overlay = std::move(overlay); }
    void setShowDetails(bool on) { m_details = on; }
    bool showDetails() const { return m_details; }
    // The whole cell: box, margins and the caption lines.
    QSize cellSize(const QFontMetrics& metrics) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kMargin = 8;
    // The silver line and the white one inside it: the picture sits this far inside the box.
    static constexpr int kBorder = 2;

private:
    QRect boxRect(const QRect& cell) const;
    void paintShadow(QPainter* painter, const QRect& box) const;
    void paintImage(QPainter* painter, const QRect& box, const QImage* image) const;
    void paintChecks(QPainter* painter, const QRect& area) const;
    void paintPlaceholder(QPainter* painter, const QRect& box) const;
    void paintBadge(QPainter* painter, const QRect& box) const;
    void paintCaption(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index, const QRect& cell, const QRect& box) const;

    ThumbnailModel* m_model;
    QSize m_box {150, 150};
    bool m_shadow = true;
    bool m_details = false;
    Overlay m_overlay;
};
