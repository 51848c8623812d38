#include "app/platform_thumbnail_provider.h"

#include "core/ie_bitmap.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/thumbnail.h"

#include <QFile>

#include <cstring>

namespace {

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A 24-bit bitmap stores B, G, R; its alpha plane, when there is one, becomes the image's.
QImage toQImage(pelmora::TIEBitmap& bitmap)
{
    if (bitmap.PixelFormat() != pelmora::TIEPixelFormat::ie24RGB)
        bitmap.ConvertTo24Bit();
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    QImage rows(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y)
        std::memcpy(rows.scanLine(y), bitmap.ScanLine(y), static_cast<size_t>(width) * 3);
    const pelmora::TIEBitmap* alpha = bitmap.AlphaChannelOrNull();
    if (alpha == nullptr || alpha->Width() != width || alpha->Height() != height)
        return rows.convertToFormat(QImage::Format_RGB32); // the fastest form to paint
    QImage image = rows.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* a = alpha->ScanLine(y);
        for (int x = 0; x < width; ++x)
            pixel[x] = qRgba(qRed(pixel[x]), qGreen(pixel[x]), qBlue(pixel[x]), a[x]);
    }
    return image;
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
    result.image = toQImage(bitmap);
    return result;
}
