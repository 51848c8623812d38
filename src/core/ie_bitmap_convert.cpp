// Pixel-layout conversions of TIEBitmap. Everything converts to 24-bit; 24-bit converts to the
// layouts the writers need. Other pairs pass through 24-bit.
#include "core/ie_bitmap.h"

#include "core/pelmora_error.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

namespace {

// Goes through memcpy because a row is only a byte pointer; reading it through a uint16_t pointer
// would break the aliasing rules. The value stays in native byte order.
uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

TRGB grey(uint8_t v)
{
    return TRGB {v, v, v};
}

TRGB cmykToRgb(const uint8_t* p)
{
    // Multiplies the light each ink leaves by the light black leaves; adding 127 rounds to
    // nearest. Ink 55 with K 55 gives (200 * 200 + 127) / 255 = 157.
    auto channel = [k = 255 - p[3]](
                       uint8_t ink) { return static_cast<uint8_t>(((255 - ink) * k + 127) / 255); };
    return TRGB {channel(p[2]), channel(p[1]), channel(p[0])};
}

// ITU-R BT.601 luma weights in 16.16 fixed point, rounded.
uint8_t luminance(TRGB c)
{
    // The weights add up to 65536, so greys keep their exact value and white stays at 255. Pure
    // red gives (19595 * 255 + 32768) >> 16 = 76.
    return static_cast<uint8_t>((19595 * c.r + 38470 * c.g + 7471 * c.b + 32768) >> 16);
}

} // namespace

// x and y must lie inside the image; nothing here checks them.
TRGB TIEBitmap::GetPixelRGB(int x, int y) const
{
    const uint8_t* row = ScanLine(y);
    const size_t ux = static_cast<size_t>(x);
    switch (m_format) {
    case TIEPixelFormat::ie1g:
        // Pixel 10 is bit 0x20 of byte 1.
        return grey((row[ux >> 3] & (0x80 >> (ux & 7))) ? 255 : 0);
    case TIEPixelFormat::ie8p: {
        uint8_t index = row[ux];
        // An index past the end of a short palette reads as black.
        return index < m_palette.size() ? m_palette[index] : TRGB {};
    }
    case TIEPixelFormat::ie8g:
        return grey(row[ux]);
    case TIEPixelFormat::ie16g:
        return grey(static_cast<uint8_t>(load16(row + ux * 2) >> 8));
    case TIEPixelFormat::ie24RGB:
        return TRGB {row[ux * 3], row[ux * 3 + 1], row[ux * 3 + 2]};
    case TIEPixelFormat::ieCMYK:
        return cmykToRgb(row + ux * 4);
    case TIEPixelFormat::ie48RGB: {
        const uint8_t* p = row + ux * 6;
        // TRGB starts with B while this layout starts with R, so the samples are taken back to
        // front.
        return TRGB {static_cast<uint8_t>(load16(p + 4) >> 8),
            static_cast<uint8_t>(load16(p + 2) >> 8), static_cast<uint8_t>(load16(p) >> 8)};
    }
    case TIEPixelFormat::ienull:
        break;
    }
    return TRGB {};
}

namespace {

// Writes one pixel of a 24-bit colour into a row of the target layout.
void putPixel(uint8_t* row, size_t x, TIEPixelFormat format, TRGB c)
{
    switch (format) {
    case TIEPixelFormat::ie8g:
        row[x] = luminance(c);
        break;
    case TIEPixelFormat::ie16g:
        // A factor of 257 repeats the byte in both halves (128 becomes 0x8080, 255 becomes
        // 0xFFFF), so the high byte GetPixelRGB takes is the same value again.
        store16(row + x * 2, static_cast<uint16_t>(luminance(c) * 257));
        break;
    case TIEPixelFormat::ie1g:
        // Bits are set but never cleared, so the row must start zeroed, as that of a fresh bitmap
        // does.
        if (luminance(c) >= 128)
            row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        break;
    case TIEPixelFormat::ie48RGB:
        store16(row + x * 6, static_cast<uint16_t>(c.r * 257));
        store16(row + x * 6 + 2, static_cast<uint16_t>(c.g * 257));
        store16(row + x * 6 + 4, static_cast<uint16_t>(c.b * 257));
        break;
    case TIEPixelFormat::ieCMYK: {
        // Black takes 255 minus the strongest channel and the inks cover the rest: R 200, G 100, B
        // 0 gives K 55, C 0, M (100 * 255 + 100) / 200 = 128, Y 255. For pure black the divisor
        // 255 - k would be 0, so its inks are set to 0.
        uint8_t k = static_cast<uint8_t>(255 - std::max({c.r, c.g, c.b}));
        auto ink = [k](uint8_t v) {
            return k == 255
                ? uint8_t(0)
                : static_cast<uint8_t>(((255 - v - k) * 255 + (255 - k) / 2) / (255 - k));
        };
        uint8_t* p = row + x * 4;
        p[0] = ink(c.r);
        p[1] = ink(c.g);
        p[2] = ink(c.b);
        p[3] = k;
        break;
    }
    case TIEPixelFormat::ie24RGB:
        std::memcpy(row + x * 3, &c, 3);
        break;
    case TIEPixelFormat::ie8p:
    case TIEPixelFormat::ienull:
        break;
    }
}

} // namespace

void TIEBitmap::ConvertTo(TIEPixelFormat target)
{
    // Comes before the checks, so an empty bitmap returns unchanged even for a target refused
    // below.
    if (target == m_format || IsEmpty())
        return;
    enforce(target != TIEPixelFormat::ie8p, ErrorCode::Unsupported,
        "conversion to a palette image needs a colour quantizer");
    enforce(target != TIEPixelFormat::ienull, ErrorCode::InvalidArgument, "no target layout");
    if (m_format == TIEPixelFormat::ie16g && target == TIEPixelFormat::ie48RGB) {
        // Through 24-bit the grey would lose its low byte.
        TIEBitmap result(m_width, m_height, target);
        for (int y = 0; y < m_height; ++y) {
            const uint8_t* in = ScanLine(y);
            uint8_t* out = result.ScanLine(y);
            for (size_t x = 0; x < static_cast<size_t>(m_width); ++x)
                for (size_t c = 0; c < 3; ++c)
                    std::memcpy(out + x * 6 + c * 2, in + x * 2, 2);
        }
        result.m_alpha = std::move(m_alpha);
        *this = std::move(result);
        return;
    }
    // Neither nested call can enter this branch again, since one ends at 24-bit and the other
    // starts there.
    if (m_format != TIEPixelFormat::ie24RGB && target != TIEPixelFormat::ie24RGB) {
        ConvertTo(TIEPixelFormat::ie24RGB);
        ConvertTo(target);
        return;
    }
    // Set aside because the move assignment below replaces every member, the alpha plane included.
    std::unique_ptr<TIEBitmap> alpha = std::move(m_alpha);
    TIEBitmap result(m_width, m_height, target);
    for (int y = 0; y < m_height; ++y) {
        uint8_t* row = result.ScanLine(y);
        for (int x = 0; x < m_width; ++x)
            putPixel(row, static_cast<size_t>(x), target, GetPixelRGB(x, y));
    }
    // Only after the loop, because GetPixelRGB still looks up ie8p colours in m_palette.
    result.m_palette = std::move(m_palette);
    if (target != TIEPixelFormat::ie8p)
        result.m_palette.clear();
    *this = std::move(result);
    m_alpha = std::move(alpha);
}

} // namespace pelmora
