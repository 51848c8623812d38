#pragma once

#include "app/thumbnail_provider.h"

#include <memory>

// Thumbnails kept in the desktop's shared cache, as the freedesktop.org thumbnail standard lays
// it out: `$XDG_CACHE_HOME/thumbnails` (else `~/.cache/thumbnails`), sub-folders `normal`,
// `large`, `x-large` and `xx-large` for 128, 256, 512 and 1024 pixels, each thumbnail a PNG
// named by the MD5 of the picture's `file://` URI and carrying `Thumb::URI` and `Thumb::MTime`.
// A second visit to a folder, and the file manager, reuse what was made once; a thumbnail whose
// URI or time no longer match the file is made again. Writes are atomic (temporary file, then
// rename), folders 700 and files 600; a cache that cannot be written costs only the reuse. A RAW
// with its own settings file is made each time, never cached: its picture follows that file.
class FreedesktopThumbnailCache : public ThumbnailProvider {
public:
    explicit FreedesktopThumbnailCache(
        std::shared_ptr<const ThumbnailProvider> maker, QString root = defaultRoot());

    static QString defaultRoot();
    // The absolute URI the standard names thumbnails by: file:/// and the path percent-encoded.
    static QString uriOf(const QString& path);
    // Where the thumbnail for a longer side of `maxSide` lives; empty beyond the largest size.
    QString cachePath(const QString& path, int maxSide) const;

    bool isListed(const QString& path) const override { return m_maker->isListed(path); }
    GridThumbnail make(const QString& path, int maxSide) const override;

private:
    void store(
        const QString& file, const QImage& image, const QString& uri, const QString& mtime) const;

    std::shared_ptr<const ThumbnailProvider> m_maker;
    QString m_root;
};
