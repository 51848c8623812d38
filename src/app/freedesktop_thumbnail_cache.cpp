#include "app/freedesktop_thumbnail_cache.h"

#include "convert/raw_settings_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QUrl>

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

struct CacheSize {
    int side;
    const char* folder;
};
constexpr CacheSize kSizes[]
    = {{128, "normal"}, {256, "large"}, {512, "x-large"}, {1024, "xx-large"}};

constexpr QFileDevice::Permissions kOwnerOnlyFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A RAW whose thumbnail follows its settings file rather than the file alone: the standard's
// key (the file's time) cannot tell when it changed, and other programs would not show it so.
bool followsSettingsFile(const QString& path)
{
    std::error_code ec;
    return std::filesystem::exists(
        pelmora::RawSettingsPath(QFile::encodeName(path).toStdString()), ec);
}

const char* const kUriKey = "Thumb::URI";
const char* const kMTimeKey = "Thumb::MTime";

} // namespace

FreedesktopThumbnailCache::FreedesktopThumbnailCache(
    std::shared_ptr<const ThumbnailProvider> maker, QString root)
    : m_maker(std::move(maker))
    , m_root(std::move(root))
{
}

QString FreedesktopThumbnailCache::defaultRoot()
{
    const QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base
        = cacheHome.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : cacheHome;
    return base + QStringLiteral("/thumbnails");
}

QString FreedesktopThumbnailCache::uriOf(const QString& path)
{
    return QString::fromLatin1(
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded(QUrl::FullyEncoded));
}

QString FreedesktopThumbnailCache::cachePath(const QString& path, int maxSide) const
{
    for (const CacheSize& size : kSizes) {
        if (maxSide <= size.side) {
            const QByteArray md5
                = QCryptographicHash::hash(uriOf(path).toUtf8(), QCryptographicHash::Md5).toHex();
            return m_root + QLatin1Char('/') + QLatin1String(size.folder) + QLatin1Char('/')
                + QString::fromLatin1(md5) + QStringLiteral(".png");
        }
    }
    return {};
}

GridThumbnail FreedesktopThumbnailCache::make(const QString& path, int maxSide) const
{
    const QFileInfo info(path);
    // The cache's own pictures are never thumbnailed, and a file we cannot read leaves no trace.
    const QString file = cachePath(path, maxSide);
    if (file.isEmpty() || !info.isReadable()
        || info.absoluteFilePath().startsWith(m_root + QLatin1Char('/'))
        || followsSettingsFile(path))
        return m_maker->make(path, maxSide);
    const QString uri = uriOf(path);
    const QString mtime = QString::number(info.lastModified().toSecsSinceEpoch());
    // The picture's own texts: the reader's are split at the first colon, and the keys hold two.
    QImage image;
    if (QFileInfo::exists(file))
        image = QImageReader(file, "png").read();
    if (!image.isNull() && image.text(QLatin1String(kUriKey)) == uri
        && image.text(QLatin1String(kMTimeKey)) == mtime) {
        // One made for a smaller grid is made again rather than blown up.
        if (std::max(image.width(), image.height()) >= maxSide) {
            GridThumbnail cached;
            cached.image = std::max(image.width(), image.height()) > maxSide
                ? image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : image;
            return cached;
        }
    }
    GridThumbnail made = m_maker->make(path, maxSide);
    if (!made.image.isNull())
        store(file, made.image, uri, mtime);
    return made;
}

void FreedesktopThumbnailCache::store(
    const QString& file, const QImage& image, const QString& uri, const QString& mtime) const
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(m_root, kOwnerOnlyFolder);
    QFile::setPermissions(folder, kOwnerOnlyFolder);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.setPermissions(kOwnerOnlyFile);
    // On the picture, not the writer: the writer's texts are split at the first colon, and the
    // standard's keys hold two.
    QImage tagged = image;
    tagged.setText(QLatin1String(kUriKey), uri);
    tagged.setText(QLatin1String(kMTimeKey), mtime);
    tagged.setText(QStringLiteral("Software"), QStringLiteral("Pelmora"));
    QImageWriter writer(&out, "png");
    if (writer.write(tagged))
        out.commit();
}
