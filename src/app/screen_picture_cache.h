#pragma once

#include "app/picture_histogram.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QThreadPool>

// One picture ready for the full-screen view.
struct ScreenPicture {
    QImage image; // fitted to the view's size, or every pixel for 100 %
    bool everyPixel = false;
    PictureHistogram histogram;
    QString error; // why there is no image
    qint64 bytes() const { return image.sizeInBytes(); }
};

// The full-screen view's pictures, decoded on background threads ahead of the keys: the view
// says which pictures it wants, nearest first, and the cache makes them two at a time and keeps
// them within a memory cap. The picture asked for first is always made; the others only while
// the pictures held stay under the cap, and pictures no longer wanted go first when room is
// needed. Results arrive on the thread that owns the cache.
class ScreenPictureCache : public QObject {
    Q_OBJECT
public:
    explicit ScreenPictureCache(QObject* parent = nullptr);
    ~ScreenPictureCache() override;

    // The size fitted pictures are made for; pictures made for another size are dropped.
    void setFitSize(const QSize& size);
    QSize fitSize() const { return m_fitSize; }
    void setMemoryCap(qint64 bytes) { m_cap = bytes; }
    qint64 memoryCap() const { return m_cap; }

    // The pictures wanted now, the one on screen first; `everyPixel` for a view at 100 %.
    void want(const QStringList& order, bool everyPixel);
    // A picture made for this mode (a 100 % one serves a fitted view too), or null.
    const ScreenPicture* find(const QString& path, bool everyPixel) const;
    qint64 bytesHeld() const;
    int running() const { return int(m_running.size()); }

signals:
    void ready(const QString& path);

private:
    static QString keyOf(const QString& path, bool everyPixel);
    void startNext();
    void start(const QString& path, bool everyPixel);
    void finished(const QString& key, const ScreenPicture& picture, const QSize& madeFor);
    int rankOf(const QString& path) const;
    void makeRoom(qint64 needed, int forRank);
    qint64 expectedBytes() const;

    QThreadPool m_pool;
    QHash<QString, ScreenPicture> m_done;
    QSet<QString> m_running;
    QStringList m_wanted;
    bool m_everyPixel = false;
    QSize m_fitSize {1920, 1080};
    qint64 m_cap = qint64(512) << 20;
};
