#include "app/screen_picture_cache.h"

#include "app/bitmap_image.h"
#include "convert/screen_picture.h"
#include "core/ie_bitmap.h"

#include <QFile>

#include <algorithm>

namespace {

// Decodes and fits one picture; runs on a pool thread.
ScreenPicture makePicture(const QString& path, bool everyPixel, const QSize& fit)
{
    ScreenPicture picture;
    picture.everyPixel = everyPixel;
    pelmora::TIEBitmap bitmap;
    const int leastSide = everyPixel ? 0 : std::max(fit.width(), fit.height());
    const pelmora::TIEReadResult read
        = pelmora::LoadScreenPicture(QFile::encodeName(path).toStdString(), leastSide, bitmap);
    if (!read.ok) {
        picture.error = QString::fromStdString(read.message);
        return picture;
    }
    QImage image = bitmapToImage(bitmap);
    bitmap.FreeImage();
    if (!everyPixel && (image.width() > fit.width() || image.height() > fit.height()))
        image = image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The painter draws this format without converting it at every paint.
    picture.image = image.convertToFormat(QImage::Format_RGB32);
    picture.histogram = PictureHistogram::of(picture.image);
    return picture;
}

} // namespace

ScreenPictureCache::ScreenPictureCache(QObject* parent)
    : QObject(parent)
{
    // Two decodes at once: enough to stay ahead of the keys, and the window keeps a core.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 2));
}

ScreenPictureCache::~ScreenPictureCache()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QString ScreenPictureCache::keyOf(const QString& path, bool everyPixel)
{
    return (everyPixel ? QStringLiteral("1|") : QStringLiteral("0|")) + path;
}

void ScreenPictureCache::setFitSize(const QSize& size)
{
    if (size == m_fitSize || size.isEmpty())
        return;
    m_fitSize = size;
    for (auto it = m_done.begin(); it != m_done.end();)
        it = it->everyPixel ? std::next(it) : m_done.erase(it);
    startNext();
}

void ScreenPictureCache::want(const QStringList& order, bool everyPixel)
{
    m_wanted = order;
    m_everyPixel = everyPixel;
    startNext();
}

const ScreenPicture* ScreenPictureCache::find(const QString& path, bool everyPixel) const
{
    auto it = m_done.constFind(keyOf(path, true));
    if (it != m_done.cend())
        return &*it;
    if (everyPixel)
        return nullptr;
    it = m_done.constFind(keyOf(path, false));
    return it != m_done.cend() ? &*it : nullptr;
}

qint64 ScreenPictureCache::bytesHeld() const
{
    qint64 total = 0;
    for (const ScreenPicture& picture : m_done)
        total += picture.bytes();
    return total;
}

int ScreenPictureCache::rankOf(const QString& path) const
{
    const int at = int(m_wanted.indexOf(path));
    return at < 0 ? int(m_wanted.size()) : at;
}

// Pictures no longer wanted leave first, then the wanted ones farthest down the order, but
// never one that comes before the picture the room is for.
void ScreenPictureCache::makeRoom(qint64 needed, int forRank)
{
    qint64 held = bytesHeld();
    while (held + needed > m_cap && !m_done.isEmpty()) {
        auto worst = m_done.begin();
        for (auto it = m_done.begin(); it != m_done.end(); ++it)
            if (rankOf(it.key().mid(2)) > rankOf(worst.key().mid(2)))
                worst = it;
        if (rankOf(worst.key().mid(2)) <= forRank)
            break;
        held -= worst->bytes();
        m_done.erase(worst);
    }
}

// What the next picture will take: a screenful when fitted, as much as the largest one made so
// far (or six screenfuls before the first) at 100 %.
qint64 ScreenPictureCache::expectedBytes() const
{
    const qint64 screenful = qint64(m_fitSize.width()) * m_fitSize.height() * 4;
    if (!m_everyPixel)
        return screenful;
    qint64 largest = 0;
    for (const ScreenPicture& picture : m_done)
        if (picture.everyPixel)
            largest = std::max(largest, picture.bytes());
    return largest > 0 ? largest : 6 * screenful;
}

void ScreenPictureCache::startNext()
{
    const qint64 perPicture = expectedBytes();
    for (int i = 0; i < m_wanted.size() && m_running.size() < m_pool.maxThreadCount(); ++i) {
        const QString& path = m_wanted[i];
        const QString key = keyOf(path, m_everyPixel);
        if (m_running.contains(key) || find(path, m_everyPixel) != nullptr)
            continue;
        // The picture on screen is always made; the ones ahead only within the cap.
        if (i > 0) {
            makeRoom(perPicture, i);
            if (bytesHeld() + perPicture * (qint64(m_running.size()) + 1) > m_cap)
                return;
        }
        start(path, m_everyPixel);
    }
}

void ScreenPictureCache::start(const QString& path, bool everyPixel)
{
    const QString key = keyOf(path, everyPixel);
    m_running.insert(key);
    const QSize fit = m_fitSize;
    m_pool.start([this, path, everyPixel, fit, key] {
        ScreenPicture picture = makePicture(path, everyPixel, fit);
        QMetaObject::invokeMethod(
            this, [this, key, picture, fit] { finished(key, picture, fit); }, Qt::QueuedConnection);
    });
}

void ScreenPictureCache::finished(
    const QString& key, const ScreenPicture& picture, const QSize& madeFor)
{
    m_running.remove(key);
    const QString path = key.mid(2);
    // A fitted picture made for a size the view no longer has is of no use.
    // A picture begun for a neighbour may find no room left when it is done: the cap holds.
    const int rank = rankOf(path);
    if (picture.everyPixel || madeFor == m_fitSize) {
        makeRoom(picture.bytes(), rank);
        if (rank == 0 || bytesHeld() + picture.bytes() <= m_cap) {
            m_done.insert(key, picture);
            emit ready(path);
        }
    }
    startNext();
}
