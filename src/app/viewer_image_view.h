#pragma once

#include <QAbstractScrollArea>
#include <QImage>

// The viewer's picture: shown at a zoom in percent or fitted to the window, on a background
// colour, scrolled by dragging it. The wheel asks for a zoom about the pointer (the owner
// decides, since it may first have to end the fit). Zoom or position changes are reported.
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
    // Sets the zoom (not while fitted) keeping the picture's point under `anchor`, a point of
    // the viewport, where it is.
    void zoomAbout(double percent, const QPointF& anchor);
    // The next zoom of a step in (`steps` > 0) or out, at least one percent away.
    static double steppedZoom(double zoom, double steps);

    void setBackground(const QColor& colour);
    QColor background() const { return m_background; }

signals:
    // The zoom or the scroll position changed.
    void viewChanged();
    // The wheel turned over the picture by `steps` notches (positive: away from the user).
    void zoomStepsAsked(double steps, const QPointF& anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double fittedZoom() const;
    QSize scaledSize() const;
    QPointF pictureOrigin() const;
    void layoutImage();

    QImage m_image;
    bool m_fit = false;
    double m_zoom = 100;
    QColor m_background = Qt::black;
    QPoint m_dragFrom;
    bool m_dragging = false;
};
