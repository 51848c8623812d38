#pragma once

#include <QAbstractScrollArea>
#include <QImage>

// The viewer's picture: shown at a zoom in percent or fitted to the window, on a background
// colour, scrolled with the mouse (drag) or the wheel. Zoom or position changes are reported.
class ViewerImageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 1000;

    explicit ViewerImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }

    // Fit on: the zoom follows the window so that the whole picture shows.
    void setFit(bool on);
    bool fit() const { return m_fit; }
    // The zoom in percent, limited to kMinZoom .. kMaxZoom; ignored while fitted.
    void setZoom(double percent);
    double zoom() const { return m_zoom; }

    void setBackground(const QColor& colour);
    QColor background() const { return m_background; }

signals:
    // The zoom or the scroll position changed.
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double fittedZoom() const;
    QSize scaledSize() const;
    void layoutImage();

    QImage m_image;
    bool m_fit = false;
    double m_zoom = 100;
    QColor m_background = Qt::black;
    QPoint m_dragFrom;
    bool m_dragging = false;
};
