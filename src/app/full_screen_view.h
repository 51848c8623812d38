#pragma once

#include "convert/picture_decision.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class ScreenPictureCache;

// Full screen for culling: one picture after another as fast as keys come, the camera's
// embedded preview for a RAW, the next and previous pictures made ahead on background threads.
// Keys: arrows (and Space, Backspace, Page Up/Down, Home, End) step; Z shows 100 % at the point
// last clicked, kept while stepping; C puts the next picture beside this one; H shows the
// histogram; Esc or F goes back. Stepping never waits for a picture: the keys take effect in
// order, and the view paints each picture when it is ready. The opener adds the decision keys
// as actions; they act on `currentPath()`.
class FullScreenView : public QWidget {
    Q_OBJECT
public:
    FullScreenView(const QStringList& pictures, int current, QWidget* parent = nullptr);
    ~FullScreenView() override;

    int currentIndex() const { return m_current; }
    QString currentPath() const;
    int pictureCount() const { return int(m_pictures.size()); }
    bool zoomed() const { return m_zoomed; }
    bool comparing() const { return m_comparing; }
    bool histogramShown() const { return m_histogram; }
    // The point shown in the middle at 100 %, as a fraction of the picture's width and height.
    QPointF zoomCentre() const { return m_centre; }
    // Where the picture on screen was last drawn (in the whole picture's terms at 100 %).
    QRect pictureRect() const { return m_lastPictureRect; }
    // A step or a zoom whose picture has not been painted yet.
    bool awaitingPaint() const { return m_stepPending; }

    // How many pictures each way are made ahead, and the memory they may hold.
    void setPreload(int eachWay, qint64 memoryCap);
    // The decision shown under the picture; the opener knows where decisions live.
    void setDecisionSource(std::function<pelmora::PictureDecision(const QString&)> source);
    ScreenPictureCache& cache() { return *m_cache; }

    void step(int delta);
    void showPicture(int index);
    void toggleZoom();
    void toggleCompare();
    void toggleHistogram();

    // Milliseconds from each step's key to the first paint of its picture, for measurement.
    const std::vector<double>& stepLatencies() const { return m_latencies; }

signals:
    // The view goes away on the picture it shows.
    void leaving(const QString& path);
    void pictureChanged(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool triggerDecisionKey(QKeyEvent* event);
    void requestPictures();
    void pictureReady(const QString& path);
    QRect fittedRect(const QImage& image, const QRect& area) const;
    // `standIn`: drawn while the picture asked for is still being made.
    void paintFitted(
        QPainter& painter, const QString& path, const QRect& area, bool standIn = false);
    void pictureDrawn(const QString& path, const QRect& rect);
    void paintZoomed(QPainter& painter, const QString& path, const QRect& area);
    void paintCaption(QPainter& painter);

    QStringList m_pictures;
    int m_current = 0;
    int m_eachWay = 3;
    bool m_zoomed = false;
    bool m_comparing = false;
    bool m_histogram = false;
    QPointF m_centre {0.5, 0.5};
    ScreenPictureCache* m_cache;
    std::function<pelmora::PictureDecision(const QString&)> m_decisionOf;
    QElapsedTimer m_stepClock;
    bool m_stepPending = false;
    std::vector<double> m_latencies;
    QRect m_lastPictureRect; // where the picture on screen was drawn, for clicks
};
