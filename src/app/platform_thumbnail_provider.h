#pragma once

#include "app/thumbnail_provider.h"

// Thumbnails from the image platform: the format registry decides what is listed, and the
// platform's thumbnail call (embedded EXIF/RAW previews where the file has one) makes them.
class PlatformThumbnailProvider : public ThumbnailProvider {
public:
    bool isListed(const QString& path) const override;
    GridThumbnail make(const QString& path, int maxSide) const override;
};
