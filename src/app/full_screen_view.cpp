/*
 * Shows one picture of a list, or that one and the next side by side, above a caption strip. A
 * change of picture, zoom or size restarts m_stepClock and hands the cache a new ordered list of
 * wanted paths; the cache's ready signal then leads to a repaint. Painting uses only what the
 * cache holds and shows the file name until there is something. The first proper drawing of the
 * current picture stops the clock and records where the picture lies, which mousePressEvent needs
 * to turn a click into a point of the picture.
 */
#include "app/full_screen_view.h"

#include "app/decision_overlay.h"
#include "app/screen_picture_cache.h"

#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCaptionHeight = 28;
const QColor kGround(16, 16, 16);

} // namespace

// A start index outside the list is moved to its nearest end; an empty list gives 0, for which
// currentPath() returns an empty string.
FullScreenView::FullScreenView(const QStringList& pictures, int current, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_pictures(pictures)
    , m_current(std::clamp(current, 0, std::max(0, int(pictures.size()) - 1)))
    , m_cache(new ScreenPictureCache(this))
{
    setObjectName(QStringLiteral("FullScreenView"));
    setWindowTitle(tr("전체 화면"));
    // paintEvent fills the whole window, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    connect(m_cache, &ScreenPictureCache::ready, this, &FullScreenView::pictureReady);
    m_stepClock.start();
    // Opening counts as a step, so the wait for the first picture is measured too.
    m_stepPending = true;
    requestPictures();
}

FullScreenView::~FullScreenView() = default;

QString FullScreenView::currentPath() const
{
    return m_pictures.value(m_current);
}

void FullScreenView::setPreload(int eachWay, qint64 memoryCap)
{
    m_eachWay = std::max(0, eachWay);
    m_cache->setMemoryCap(memoryCap);
    requestPictures();
}

void FullScreenView::setDecisionSource(
    std::function<pelmora::PictureDecision(const QString&)> source)
{
    m_decisionOf = std::move(source);
    update();
}

// Stops at the ends instead of wrapping round: in a list of 10, step(1) at index 9 shows index 9
// again, pictureChanged included.
void FullScreenView::step(int delta)
{
    showPicture(std::clamp(m_current + delta, 0, std::max(0, pictureCount() - 1)));
}

void FullScreenView::showPicture(int index)
{
    // With an empty list, End asks for -1 and Home for 0; both end here.
    if (index < 0 || index >= pictureCount())
        return;
    m_stepClock.restart();
    m_stepPending = true;
    m_current = index;
    requestPictures();
    update();
    emit pictureChanged(currentPath());
}

// Timed like a step, because the cache is now asked for another form of the picture.
void FullScreenView::toggleZoom()
{
    m_zoomed = !m_zoomed;
    m_stepClock.restart();
    m_stepPending = true;
    requestPictures();
    update();
}

void FullScreenView::toggleCompare()
{
    m_comparing = !m_comparing;
    requestPictures();
    update();
}

void FullScreenView::toggleHistogram()
{
    m_histogram = !m_histogram;
    update();
}

// The picture on screen first, then its neighbours nearest first, the next before the previous
// (the way a shoot is gone through).
void FullScreenView::requestPictures()
{
    QStringList order;
    if (m_pictures.isEmpty())
        return;
    order.append(currentPath());
    if (m_comparing && m_current + 1 < pictureCount())
        order.append(m_pictures[m_current + 1]);
    // At index 5 with two each way the order is 5, 6, 4, 7, 3. When comparing, 6 is already in the
    // list, and contains() keeps it from being added twice.
    for (int distance = 1; distance <= m_eachWay; ++distance) {
        for (const int index : {m_current + distance, m_current - distance})
            if (index >= 0 && index < pictureCount() && !order.contains(m_pictures[index]))
                order.append(m_pictures[index]);
    }
    m_cache->want(order, m_zoomed);
}

void FullScreenView::pictureReady(const QString& path)
{
    // Neighbours loaded ahead cause no repaint. Past the end of the list value() gives an empty
    // path instead of failing.
    if (path == currentPath() || (m_comparing && path == m_pictures.value(m_current + 1)))
        update();
}

// A decision key works whether or not the window system has made this window the active one.
bool FullScreenView::triggerDecisionKey(QKeyEvent* event)
{
    // Shift, Ctrl or Alt rules a decision key out; the number pad's modifier does not, so its
    // digits work as well.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    const QKeySequence pressed(event->key());
    for (QAction* action : actions()) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
            action->trigger();
            update();
            return true;
        }
    }
    return false;
}

void FullScreenView::keyPressEvent(QKeyEvent* event)
{
    // Asked before the view's own keys, so an action whose shortcut is Z would win over the zoom.
    if (triggerDecisionKey(event))
        return;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
    case Qt::Key_PageDown:
        step(1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Backspace:
    case Qt::Key_PageUp:
        step(-1);
        break;
    case Qt::Key_Home:
        showPicture(0);
        break;
    case Qt::Key_End:
        showPicture(pictureCount() - 1);
        break;
    case Qt::Key_Z:
        toggleZoom();
        break;
    case Qt::Key_C:
        toggleCompare();
        break;
    case Qt::Key_H:
        toggleHistogram();
        break;
    case Qt::Key_Escape:
    case Qt::Key_F:
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void FullScreenView::mousePressEvent(QMouseEvent* event)
{
    // At 100 % this rectangle is the whole picture's and can start outside the window. If a
    // picture 6000 wide starts at -4080, a click at x = 0 gives 4080 / 6000 = 0.68.
    const QRect r = m_lastPictureRect;
    if (event->button() != Qt::LeftButton || r.isEmpty()
        || !r.contains(event->position().toPoint()))
        return;
    // The point clicked, as a fraction of the picture: where 100 % looks.
    m_centre = QPointF((event->position().x() - r.left()) / r.width(),
        (event->position().y() - r.top()) / r.height());
    // The fitted view looks the same after a click; the point is kept for the next zoom.
    if (m_zoomed)
        update();
}

void FullScreenView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Pictures fitted to the old size are made again: as good as a new picture to wait for.
    m_stepClock.restart();
    m_stepPending = true;
    // The caption takes its strip from the height; at least 1 is left, so a very low window still
    // gives a valid size.
    m_cache->setFitSize(QSize(width(), std::max(1, height() - kCaptionHeight)));
    requestPictures();
}

void FullScreenView::closeEvent(QCloseEvent* event)
{
    emit leaving(currentPath());
    QWidget::closeEvent(event);
}

// Shrinks but never enlarges. In an area of 1920 x 1052, a picture of 6000 x 4000 becomes 1578 x
// 1052, while one of 800 x 600 keeps its size and is centred.
QRect FullScreenView::fittedRect(const QImage& image, const QRect& area) const
{
    QSize size = image.size();
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(area.center());
    return rect;
}

// The neighbour in a comparison is ignored, so clicks and times refer to the current picture
// alone. The time, in milliseconds, is taken once per step; later repaints only refresh the
// rectangle.
void FullScreenView::pictureDrawn(const QString& path, const QRect& rect)
{
    if (path != currentPath())
        return;
    m_lastPictureRect = rect;
    if (m_stepPending) {
        m_latencies.push_back(double(m_stepClock.nsecsElapsed()) / 1e6);
        m_stepPending = false;
    }
}

void FullScreenView::paintFitted(
    QPainter& painter, const QString& path, const QRect& area, bool standIn)
{
    // No entry means the picture has not arrived, and the name alone is shown; an entry with a
    // null image adds its error text.
    const ScreenPicture* picture = m_cache->find(path, false);
    if (picture == nullptr || picture->image.isNull()) {
        painter.setPen(QColor(160, 160, 160));
        const QString text = picture == nullptr
            ? QFileInfo(path).fileName()
            : QFileInfo(path).fileName() + QLatin1Char('\n') + picture->error;
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    const QRect rect = fittedRect(picture->image, area);
    // Smoothing is for scaled pictures; one drawn at its own size is copied pixel for pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, rect.size() != picture->image.size());
    painter.drawImage(rect, picture->image);
    if (!standIn)
        pictureDrawn(path, rect);
}

// 100 %: one pixel of the picture on one pixel of the screen, the chosen point in the middle.
void FullScreenView::paintZoomed(QPainter& painter, const QString& path, const QRect& area)
{
    const ScreenPicture* picture = m_cache->find(path, true);
    if (picture == nullptr || !picture->everyPixel) {
        // Until every pixel is there, the fitted picture holds the place.
        paintFitted(painter, path, area, true);
        return;
    }
    const QImage& image = picture->image;
    QRect source(
        0, 0, std::min(area.width(), image.width()), std::min(area.height(), image.height()));
    source.moveCenter(
        QPoint(int(m_centre.x() * image.width()), int(m_centre.y() * image.height())));
    // Keeps the cut-out inside the picture. For 6000 pixels in an area of 1920, left runs from 0
    // to 4080: a centre of 0 would put it at -959 and is moved to 0.
    source.moveLeft(std::clamp(source.left(), 0, image.width() - source.width()));
    source.moveTop(std::clamp(source.top(), 0, image.height() - source.height()));
    QRect target(QPoint(0, 0), source.size());
    target.moveCenter(area.center());
    painter.drawImage(target, image, source);
    // A click picks the point under it in the whole picture's terms.
    pictureDrawn(path,
        QRect(target.left() - source.left(), target.top() - source.top(), image.width(),
            image.height()));
}

void FullScreenView::paintCaption(QPainter& painter)
{
    const QRect strip(0, height() - kCaptionHeight, width(), kCaptionHeight);
    painter.fillRect(strip, QColor(0, 0, 0));
    QString text = QStringLiteral("%1    %2 / %3")
                       .arg(QFileInfo(currentPath()).fileName())
                       .arg(m_current + 1)
                       .arg(pictureCount());
    if (m_zoomed)
        text += QStringLiteral("    100 %");
    painter.setPen(QColor(220, 220, 220));
    painter.drawText(strip.adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    // Without a decision source the caption ends with the text at the left.
    if (!m_decisionOf)
        return;
    // The decision at the right: a colour patch for the label, then the stars or the reject.
    const pelmora::PictureDecision decision = m_decisionOf(currentPath());
    QRect right = strip.adjusted(0, 0, -12, 0);
    if (decision.rejected()) {
        painter.setPen(QColor(0xE0, 0x30, 0x30));
        painter.drawText(right, Qt::AlignVCenter | Qt::AlignRight, tr("거부"));
    } else {
        // Filled stars, then empty ones up to kMaxStars, so the row keeps its length: a rating of
        // 3 gives three filled stars and the rest empty.
        const QString stars = QString(decision.rating, QChar(0x2605))
            + QString(pelmora::PictureDecision::kMaxStars - decision.rating, QChar(0x2606));
        painter.setPen(QColor(0xFF, 0xC8, 0x3D));
        painter.drawText(right, Qt::AlignVCenter | Qt::AlignRight, stars);
    }
    if (decision.label != pelmora::ColourLabel::None) {
        // Measured on a fixed row of stars, not on the text drawn, so the patch keeps its place
        // for a rejected picture too. It is 14 x 14, 7 below the strip's top.
        const int textWidth = painter.fontMetrics().horizontalAdvance(QStringLiteral("★★★★★"));
        const QRect patch(right.right() - textWidth - 24, strip.top() + 7, 14, kCaptionHeight - 14);
        painter.fillRect(patch, colourOfLabel(decision.label));
    }
}

void FullScreenView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kGround);
    const QRect area(0, 0, width(), height() - kCaptionHeight);
    // The current picture goes in last, so the time taken when it is drawn also covers the drawing
    // of its neighbour.
    QList<QPair<QString, QRect>> shown;
    if (m_comparing && m_current + 1 < pictureCount()) {
        // A width of 1920 gives two boxes of 958 with a gap of 4 between them. On the last picture
        // there is no neighbour, and the single view is used.
        const int half = area.width() / 2;
        shown.append({m_pictures[m_current + 1],
            QRect(area.left() + half + 2, area.top(), area.width() - half - 2, area.height())});
        shown.append({currentPath(), QRect(area.left(), area.top(), half - 2, area.height())});
    } else if (!m_pictures.isEmpty()) {
        shown.append({currentPath(), area});
    }
    for (const auto& [path, box] : shown) {
        // Clip, pen and smoothing set for one box must not reach the next box, the histogram or
        // the caption.
        painter.save();
        painter.setClipRect(box);
        if (m_zoomed)
            paintZoomed(painter, path, box);
        else
            paintFitted(painter, path, box);
        painter.restore();
    }
    if (m_histogram) {
        // The histogram comes from the fitted entry even at 100 %, and is left out until that
        // entry exists.
        if (const ScreenPicture* picture = m_cache->find(currentPath(), false)) {
            const QRect box(area.right() - 300, area.bottom() - 140, 290, 130);
            paintHistogram(painter, box, picture->histogram);
        }
    }
    paintCaption(painter);
}
