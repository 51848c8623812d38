/*
 * Draws one picture scaled by a percentage, centred or scrolled in its viewport. Changes of
 * picture, fit, zoom or window size run through layoutImage(), which settles the zoom, sets the
 * scroll ranges, repaints and emits viewChanged. Dragging only moves the scroll bars; the
 * scrollContentsBy() call that follows repaints and reports. The vertical wheel changes no zoom by
 * itself: it emits zoomStepsAsked, and the receiver is expected to answer with zoomAbout().
 */
#include "app/viewer_image_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

ViewerImageView::ViewerImageView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setCursor(Qt::OpenHandCursor);
}

void ViewerImageView::setImage(const QImage& image)
{
    m_image = image;
    layoutImage();
}

void ViewerImageView::setFit(bool on)
{
    m_fit = on;
    layoutImage();
}

void ViewerImageView::setZoom(double percent)
{
    // While fitted the window decides the zoom.
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    // The equality test also ends the loop with a slider that follows viewChanged: setting the
    // zoom already in force emits nothing.
    if (m_fit || percent == m_zoom)
        return;
    m_zoom = percent;
    layoutImage();
}

double ViewerImageView::steppedZoom(double zoom, double steps)
{
    constexpr double kStep = 1.25;
    const double wanted = std::round(zoom * std::pow(kStep, steps));
    // Rounding alone could leave a small zoom stuck: one step in from 1 gives round(1.25) = 1, so
    // the maximum with floor(1) + 1 makes it 2. From 100 a step in gives 125 and a step out 80.
    const double next = steps > 0 ? std::max(wanted, std::floor(zoom) + 1)
                                  : std::min(wanted, std::ceil(zoom) - 1);
    return std::clamp(next, kMinZoom, kMaxZoom);
}

void ViewerImageView::zoomAbout(double percent, const QPointF& anchor)
{
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    if (m_fit || m_image.isNull() || percent == m_zoom)
        return;
    // The factor 100 of the percentage is left in, as it cancels below. With the origin at x =
    // -300, the anchor at 100 and zoom 100 this is 4; at zoom 200 the scroll becomes 4 * 200 - 100
    // = 700.
    const QPointF onPicture = (anchor - pictureOrigin()) / m_zoom;
    m_zoom = percent;
    layoutImage();
    const QPointF scroll = onPicture * m_zoom - anchor;
    // The new ranges must be set by now, because setValue() clamps to them; near the picture's
    // edge the anchored point therefore shifts.
    horizontalScrollBar()->setValue(int(std::lround(scroll.x())));
    verticalScrollBar()->setValue(int(std::lround(scroll.y())));
}

void ViewerImageView::setBackground(const QColor& colour)
{
    m_background = colour;
    viewport()->update();
}

double ViewerImageView::fittedZoom() const
{
    if (m_image.isNull())
        return 100;
    const QSize area = viewport()->size();
    // The smaller ratio lets both sides fit: 4000 x 3000 in a viewport of 800 x 750 gives min(0.2,
    // 0.25), so 20 percent. Small pictures are enlarged the same way.
    const double zoom = 100.0
        * std::min(
            double(area.width()) / m_image.width(), double(area.height()) / m_image.height());
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

QSize ViewerImageView::scaledSize() const
{
    return QSize(int(std::lround(m_image.width() * m_zoom / 100.0)),
        int(std::lround(m_image.height() * m_zoom / 100.0)));
}

// Recomputes the zoom (when fitted) and the scroll ranges, and reports the change.
void ViewerImageView::layoutImage()
{
    if (m_fit)
        m_zoom = fittedZoom();
    const QSize shown = m_image.isNull() ? QSize() : scaledSize();
    const QSize area = viewport()->size();
    // A picture no larger than the viewport gets the range 0..0. A bar that appears or vanishes
    // resizes the viewport, which leads back here through resizeEvent().
    horizontalScrollBar()->setRange(0, std::max(0, shown.width() - area.width()));
    verticalScrollBar()->setRange(0, std::max(0, shown.height() - area.height()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setPageStep(area.height());
    viewport()->update();
    emit viewChanged();
}

// Where the picture's top left corner is drawn in the viewport: a picture smaller than the
// window sits in its centre; a larger one scrolls.
QPointF ViewerImageView::pictureOrigin() const
{
    const QSize shown = scaledSize();
    const QSize area = viewport()->size();
    const int x = shown.width() < area.width() ? (area.width() - shown.width()) / 2
                                               : -horizontalScrollBar()->value();
    const int y = shown.height() < area.height() ? (area.height() - shown.height()) / 2
                                                 : -verticalScrollBar()->value();
    return QPointF(x, y);
}

void ViewerImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), m_background);
    if (m_image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 100);
    painter.drawImage(QRect(pictureOrigin().toPoint(), scaledSize()), m_image);
}

void ViewerImageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutImage();
}

void ViewerImageView::scrollContentsBy(int, int)
{
    viewport()->update();
    emit viewChanged();
}

void ViewerImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_dragFrom = event->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void ViewerImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPoint now = event->position().toPoint();
    const QPoint moved = now - m_dragFrom;
    m_dragFrom = now;
    // Subtracting makes the picture follow the pointer: 10 pixels to the right lower the scroll
    // value by 10.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
}

void ViewerImageView::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
    viewport()->setCursor(Qt::OpenHandCursor);
}

// Sideways turns still scroll; the vertical wheel zooms.
void ViewerImageView::wheelEvent(QWheelEvent* event)
{
    const QPoint turn = event->angleDelta();
    if (turn.y() == 0 || m_image.isNull()) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // A notch of a common wheel reports 120; finer devices send less, so the steps may be
    // fractions.
    emit zoomStepsAsked(turn.y() / 120.0, event->position());
    event->accept();
}
