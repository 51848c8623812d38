#pragma once

#include <QImage>

namespace pelmora {
class TIEBitmap;
}

// The picture as the screen shows it, in an image of its own (painting never touches a bitmap
// a worker may be changing). A picture with transparency gives a premultiplied ARGB image, so
// that it is drawn over whatever background lies under it instead of showing the colours
// stored under its transparent pixels; any other gives an opaque RGB image. Empty for an empty
// bitmap.
QImage bitmapToImage(const pelmora::TIEBitmap& bitmap);
