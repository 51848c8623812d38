#include "platform_thumbnail_provider.h"

#include "ie_file_format_registry.h"

#include <QFile>
#include <QImageReader>

bool PlatformThumbnailProvider::isListed(const QString& path) const
{
    return pelmora::IEIsKnownReadableFile(QFile::encodeName(path).toStdString());
}

GridThumbnail PlatformThumbnailProvider::make(const QString& path, int maxSide) const
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    GridThumbnail result;
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > maxSide || full.height() > maxSide))
        reader.setScaledSize(full.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    result.image = reader.read();
    result.width = full.width();
    result.height = full.height();
    result.bitsPerPixel
        = result.image.depth() == 32 && !result.image.hasAlphaChannel() ? 24 : result.image.depth();
    return result;
}
