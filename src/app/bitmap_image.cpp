/*
 * Brings a bitmap to 24 bits when it is in another format, copies it row by row into a QImage, and
 * then either returns it as opaque RGB or merges the separate alpha plane into the pixels and
 * premultiplies them.
 */
#include "app/bitmap_image.h"

#include "core/bitmap_alpha.h"
#include "core/ie_bitmap.h"

#include <cstring>

QImage bitmapToImage(const pelmora::TIEBitmap& bitmap)
{
    if (bitmap.IsEmpty())
        return {};
    const pelmora::TIEBitmap* source = &bitmap;
    pelmora::TIEBitmap converted;
    if (bitmap.PixelFormat() != pelmora::TIEPixelFormat::ie24RGB) {
        converted = bitmap;
        converted.ConvertTo24Bit();
        source = &converted;
    }
    // A 24-bit bitmap stores B, G, R.
    QImage rows(source->Width(), source->Height(), QImage::Format_BGR888);
    // Only the pixels are copied, not a whole line: QImage pads its lines to four bytes, so a
    // width of 5 fills 15 bytes of a 16-byte line.
    const auto rowBytes = static_cast<size_t>(source->Width()) * 3;
    for (int y = 0; y < source->Height(); ++y)
        std::memcpy(rows.scanLine(y), source->ScanLine(y), rowBytes);
    if (!pelmora::IEHasTranslucentAlpha(*source))
        return rows.convertToFormat(QImage::Format_RGB32); // the fastest form to paint
    const pelmora::TIEBitmap* alpha = source->AlphaChannelOrNull();
    QImage image = rows.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* a = alpha->ScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            pixel[x] = qRgba(qRed(pixel[x]), qGreen(pixel[x]), qBlue(pixel[x]), a[x]);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
