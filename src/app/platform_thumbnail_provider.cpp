#include "app/platform_thumbnail_provider.h"

#include "app/bitmap_image.h"

#include "core/ie_bitmap.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/thumbnail.h"

#include <QFile>

namespace {

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

bool PlatformThumbnailProvider::isListed(const QString& path) const
{
    return pelmora::IEIsKnownReadableFile(localPath(path));
}

GridThumbnail PlatformThumbnailProvider::make(const QString& path, int maxSide) const
{
    GridThumbnail result;
    pelmora::TIEBitmap bitmap;
    if (!pelmora::IEMakeThumbnail(localPath(path), maxSide, bitmap).ok || bitmap.IsEmpty())
        return result;
    result.image = bitmapToImage(bitmap);
    return result;
}
