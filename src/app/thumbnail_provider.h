#pragma once

#include <QImage>
#include <QString>

// A thumbnail together with what the grid reports about the full image.
struct GridThumbnail {
    QImage image;  // null when the picture could not be made
    int width = 0; // the full image's size and depth
    int height = 0;
    int bitsPerPixel = 0;
    // No picture, but the file's metadata could be read (a RAW whose image data is damaged or
    // of a kind the decoder does not know): the grid keeps the entry with a placeholder.
    bool metadataOnly = false;
};

// What the thumbnail grid needs from the image platform. Both calls may run on any thread at
// the same time as each other.
class ThumbnailProvider {
public:
    virtual ~ThumbnailProvider() = default;
    // Whether a folder fill lists the file: a registered format with a reader claims its
    // extension. The content is not looked at.
    virtual bool isListed(const QString& path) const = 0;
    // The file's thumbnail, its longer side at most `maxSide` pixels; a null image on failure,
    // with `metadataOnly` set when the file is still readable as far as its metadata.
    virtual GridThumbnail make(const QString& path, int maxSide) const = 0;
};
