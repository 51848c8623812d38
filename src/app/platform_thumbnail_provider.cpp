#include "app/platform_thumbnail_provider.h"

#include "app/bitmap_image.h"

#include "convert/raw_settings_file.h"
#include "core/ie_bitmap.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_io.h"
#include "imaging/thumbnail.h"

#include <QFile>

#include <filesystem>

namespace {

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A RAW with its own settings file shows its picture developed with them, not the camera's
// embedded preview (which knows nothing of them); half size is plenty for a thumbnail.
std::function<void(pelmora::TIOParamsVals&)> rawDevelopment(const std::string& path)
{
    const pelmora::TIEFileFormatPtr format = pelmora::IEFileFormatReaderFor(path);
    std::error_code ec;
    if (!format || !format->IsPlugin
        || !std::filesystem::exists(pelmora::RawSettingsPath(path), ec))
        return {};
    pelmora::RawSettings settings;
    try {
        settings = pelmora::ReadRawSettings(path);
    } catch (const std::exception&) {
        return {}; // a settings file that cannot be read: the picture as the camera made it
    }
    return [settings](pelmora::TIOParamsVals& params) {
        params.RAW_HALFSIZE = true;
        pelmora::ApplyRawSettings(settings, params);
    };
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
    const auto develop = rawDevelopment(localPath(path));
    if (pelmora::IEMakeThumbnail(localPath(path), maxSide, bitmap, !develop, develop).ok
        && !bitmap.IsEmpty()) {
        result.image = bitmapToImage(bitmap);
        return result;
    }
    // A picture that cannot be made may still be a file the photographer wants to see listed:
    // a RAW whose image data the decoder refuses keeps the EXIF our own reader finds in it.
    // Only a file unreadable even as far as its header leaves the grid.
    pelmora::TImageIO io;
    const bool headerRead = io.ParamsFromFile(localPath(path));
    if (headerRead || io.Params().EXIF_HASEXIF) {
        result.metadataOnly = true;
        result.width = io.Params().WIDTH;
        result.height = io.Params().HEIGHT;
        result.bitsPerPixel = io.Params().BITSPERSAMPLE * io.Params().SAMPLESPERPIXEL;
    }
    return result;
}
