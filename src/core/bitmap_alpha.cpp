/*
 * Tests a bitmap for transparency and flattens it onto a plain background colour. IECompositeAlpha
 * brings the pixels to a 24-bit or 48-bit layout, blends them row by row with the alpha plane, and
 * drops that plane at the end.
 */
#include "core/bitmap_alpha.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

namespace {

// The encoded values are blended, as every viewer that draws on a background does.
uint8_t blend8(unsigned value, unsigned background, unsigned alpha)
{
    // Adding 127 rounds to the nearest value: 200 over 100 at alpha 128 gives (25600 + 12700 +
    // 127) / 255 = 150. Alpha 255 returns the value itself and alpha 0 the background.
    return static_cast<uint8_t>((value * alpha + background * (255 - alpha) + 127) / 255);
}

uint16_t blend16(unsigned value, unsigned background, unsigned alpha)
{
    // Multiplying by 257 stretches the 8-bit background to the full 16-bit range, 255 becoming
    // 65535.
    return static_cast<uint16_t>((value * alpha + background * 257 * (255 - alpha) + 127) / 255);
}

void blendRow24(uint8_t* p, const uint8_t* alpha, int width, TRGB background)
{
    for (int x = 0; x < width; ++x, p += 3) {
        const unsigned a = alpha[x];
        // 24-bit pixels hold B, G, R, the reverse of the 48-bit order.
        p[0] = blend8(p[0], background.b, a);
        p[1] = blend8(p[1], background.g, a);
        p[2] = blend8(p[2], background.r, a);
    }
}

// 48-bit pixels hold R, G, B.
void blendRow48(uint8_t* p, const uint8_t* alpha, int width, TRGB background)
{
    const unsigned order[3] = {background.r, background.g, background.b};
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c, p += 2) {
            uint16_t v;
            // Copied as bytes, so the row pointer needs no 16-bit alignment.
            std::memcpy(&v, p, 2);
            v = blend16(v, order[c], alpha[x]);
            std::memcpy(p, &v, 2);
        }
    }
}

} // namespace

bool IEHasTranslucentAlpha(const TIEBitmap& bitmap)
{
    const TIEBitmap* alpha = bitmap.AlphaChannelOrNull();
    if (alpha == nullptr)
        return false;
    const size_t width = static_cast<size_t>(alpha->Width());
    for (int y = 0; y < alpha->Height(); ++y) {
        const uint8_t* row = alpha->ScanLine(y);
        if (std::any_of(row, row + width, [](uint8_t a) { return a != 255; }))
            return true;
    }
    return false;
}

void IECompositeAlpha(TIEBitmap& bitmap, TRGB background)
{
    if (!bitmap.HasAlphaChannel())
        return;
    if (bitmap.PixelFormat() != TIEPixelFormat::ie24RGB
        && bitmap.PixelFormat() != TIEPixelFormat::ie48RGB)
        bitmap.ConvertTo24Bit();
    const TIEBitmap& alpha = bitmap.AlphaChannel();
    const bool wide = bitmap.PixelFormat() == TIEPixelFormat::ie48RGB;
    for (int y = 0; y < bitmap.Height(); ++y) {
        if (wide)
            blendRow48(bitmap.ScanLine(y), alpha.ScanLine(y), bitmap.Width(), background);
        else
            blendRow24(bitmap.ScanLine(y), alpha.ScanLine(y), bitmap.Width(), background);
    }
    // Comes last, because `alpha` refers to the plane that is removed here.
    bitmap.RemoveAlphaChannel();
}

} // namespace pelmora
