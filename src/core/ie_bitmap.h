#pragma once

#include "core/large_buffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelmora {

// Pixel layouts. Rows start at 4-byte boundaries (RowLen) and run top to bottom.
enum class TIEPixelFormat {
    ienull,  // no image
    ie1g,    // 1 bit per pixel, most significant bit first, 1 = white
    ie8p,    // 8-bit index into Palette()
    ie8g,    // 8-bit grey, 0 = black
    ie16g,   // 16-bit grey in native byte order, 0 = black
    ie24RGB, // 3 bytes per pixel stored B, G, R
    ieCMYK,  // 4 bytes per pixel C, M, Y, K; 0 = no ink, 255 = full ink
    ie48RGB, // 3 x 16 bits per pixel stored R, G, B in native byte order
};

// A palette entry, and the colour unit of the 24-bit layout (B, G, R as stored).
struct TRGB {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    friend bool operator==(const TRGB&, const TRGB&) = default;
};

inline TRGB CreateRGB(uint8_t r, uint8_t g, uint8_t b)
{
    return TRGB {b, g, r};
}

// Bits per pixel of a layout; 0 for ienull.
int BitsPerPixel(TIEPixelFormat format);

// An image in memory: one pixel buffer plus an optional 8-bit alpha plane of the same size
// (255 = opaque). A bitmap of width or height 0 is empty and has format ienull. Copies are deep.
// Sizes come from files, so Allocate refuses dimensions whose buffer would overflow or exceed
// kMaxBytes with PelmoraError(TooLarge) instead of allocating.
class TIEBitmap {
public:
    static constexpr size_t kMaxBytes = size_t(4) << 30;
    static constexpr int kMaxDimension = 1 << 20;

    TIEBitmap() = default;
    TIEBitmap(int width, int height, TIEPixelFormat format);
    TIEBitmap(const TIEBitmap& other);
    TIEBitmap& operator=(const TIEBitmap& other);
    TIEBitmap(TIEBitmap&&) noexcept = default;
    TIEBitmap& operator=(TIEBitmap&&) noexcept = default;
    ~TIEBitmap() = default;

    // Replaces the image with a zero-filled one (black, or index 0). The palette is kept.
    void Allocate(int width, int height, TIEPixelFormat format);
    void FreeImage();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    TIEPixelFormat PixelFormat() const { return m_format; }
    int BitCount() const { return BitsPerPixel(m_format); }
    size_t RowLen() const { return m_rowLen; }
    bool IsEmpty() const { return m_width == 0 || m_height == 0; }
    size_t BufferSize() const { return m_pixels.size(); }

    uint8_t* ScanLine(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_rowLen; }
    const uint8_t* ScanLine(int y) const
    {
        return m_pixels.data() + static_cast<size_t>(y) * m_rowLen;
    }

    std::vector<TRGB>& Palette() { return m_palette; }
    const std::vector<TRGB>& Palette() const { return m_palette; }

    bool HasAlphaChannel() const { return m_alpha != nullptr; }
    // The alpha plane, created fully opaque on first use.
    TIEBitmap& AlphaChannel();
    const TIEBitmap* AlphaChannelOrNull() const { return m_alpha.get(); }
    void RemoveAlphaChannel() { m_alpha.reset(); }

    // The colour of one pixel whatever the layout (16-bit values reduced to their high byte).
    TRGB GetPixelRGB(int x, int y) const;
    void SetPixelRGB(int x, int y, TRGB colour); // ie24RGB only
    void Fill(TRGB colour);                      // ie24RGB only

    // Changes the layout in place, converting the pixels. Supported: every layout to ie24RGB,
    // ie24RGB to ie8g (luminance), ie16g, ie1g (threshold at 128), ieCMYK and ie48RGB (each
    // value x 257), and ie16g to ie48RGB keeping all 16 bits; other pairs go through ie24RGB.
    // ie8p targets need a quantizer and are refused.
    void ConvertTo(TIEPixelFormat target);
    void ConvertTo24Bit() { ConvertTo(TIEPixelFormat::ie24RGB); }

    // Same size, layout, palette and pixels (row padding ignored); alpha compared when present.
    bool SameContent(const TIEBitmap& other) const;

private:
    int m_width = 0;
    int m_height = 0;
    TIEPixelFormat m_format = TIEPixelFormat::ienull;
    size_t m_rowLen = 0;
    LargeBuffer m_pixels; // untouched until written: a fresh image costs no memory yet
    std::vector<TRGB> m_palette;
    std::unique_ptr<TIEBitmap> m_alpha;
};

} // namespace pelmora
