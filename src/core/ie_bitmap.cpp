/*
 * Manages the pixel memory of a bitmap and compares, copies and fills its content. Allocate
 * settles size, format and row length together, and the other methods reach pixels through
 * ScanLine on that basis. The alpha plane is a second, 8-bit bitmap owned by the first; it is made
 * on demand and dropped whenever the picture is allocated anew or freed.
 */
#include "core/ie_bitmap.h"

#include "core/checked_size.h"
#include "core/pelmora_error.h"

#include <cstring>

namespace pelmora {

int BitsPerPixel(TIEPixelFormat format)
{
    switch (format) {
    case TIEPixelFormat::ienull:
        return 0;
    case TIEPixelFormat::ie1g:
        return 1;
    case TIEPixelFormat::ie8p:
    case TIEPixelFormat::ie8g:
        return 8;
    case TIEPixelFormat::ie16g:
        return 16;
    case TIEPixelFormat::ie24RGB:
        return 24;
    case TIEPixelFormat::ieCMYK:
        return 32;
    case TIEPixelFormat::ie48RGB:
        return 48;
    }
    return 0;
}

TIEBitmap::TIEBitmap(int width, int height, TIEPixelFormat format)
{
    Allocate(width, height, format);
}

// A deep copy: the pixels get memory of their own, and the alpha plane is copied through this same
// constructor.
TIEBitmap::TIEBitmap(const TIEBitmap& other)
    : m_width(other.m_width)
    , m_height(other.m_height)
    , m_format(other.m_format)
    , m_rowLen(other.m_rowLen)
    , m_pixels(other.m_pixels.size())
    , m_palette(other.m_palette)
    , m_alpha(other.m_alpha ? std::make_unique<TIEBitmap>(*other.m_alpha) : nullptr)
{
    if (!m_pixels.empty())
        std::memcpy(m_pixels.data(), other.m_pixels.data(), m_pixels.size());
}

TIEBitmap& TIEBitmap::operator=(const TIEBitmap& other)
{
    if (this != &other) {
        // The copy is finished before anything here changes, so running out of memory leaves the
        // old picture in place.
        TIEBitmap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void TIEBitmap::Allocate(int width, int height, TIEPixelFormat format)
{
    if (width < 0 || height < 0)
        throw PelmoraError(ErrorCode::InvalidArgument, "negative image size");
    // A zero size is no error but yields the empty bitmap; only negative sizes are refused.
    if (width == 0 || height == 0 || format == TIEPixelFormat::ienull) {
        FreeImage();
        return;
    }
    if (width > kMaxDimension || height > kMaxDimension)
        throw PelmoraError(ErrorCode::TooLarge, "image dimensions exceed the supported maximum");
    // Rows are padded to 32 bits, as the platform's bitmaps have always been.
    size_t rowBits = checkedMul(static_cast<size_t>(width), BitsPerPixel(format));
    // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes of which 15 are used.
    size_t rowLen = (checkedAdd(rowBits, 31) / 32) * 4;
    size_t total = checkedMul(rowLen, static_cast<size_t>(height));
    if (total > kMaxBytes)
        throw PelmoraError(ErrorCode::TooLarge, "image needs more memory than allowed");
    if (m_pixels.size() == total)
        std::memset(m_pixels.data(), 0, total); // the same size again: reuse its memory
    else
        m_pixels = LargeBuffer(total);
    // Set only after the limits are passed and the memory is there, so an Allocate that throws
    // keeps the old size and format.
    m_width = width;
    m_height = height;
    m_format = format;
    m_rowLen = rowLen;
    // The old plane belongs to the earlier picture and may have another size.
    m_alpha.reset();
}

// The palette is not cleared here, nor by Allocate.
void TIEBitmap::FreeImage()
{
    m_width = 0;
    m_height = 0;
    m_format = TIEPixelFormat::ienull;
    m_rowLen = 0;
    m_pixels = LargeBuffer();
    m_alpha.reset();
}

TIEBitmap& TIEBitmap::AlphaChannel()
{
    // Merely asking creates a fully opaque plane, so test with HasAlphaChannel or
    // AlphaChannelOrNull when none should appear.
    if (!m_alpha) {
        m_alpha = std::make_unique<TIEBitmap>(m_width, m_height, TIEPixelFormat::ie8g);
        for (int y = 0; y < m_alpha->Height(); ++y)
            std::memset(m_alpha->ScanLine(y), 255, static_cast<size_t>(m_width));
    }
    return *m_alpha;
}

void TIEBitmap::SetPixelRGB(int x, int y, TRGB colour)
{
    enforce(m_format == TIEPixelFormat::ie24RGB, ErrorCode::InvalidArgument,
        "SetPixelRGB needs a 24-bit bitmap");
    // The three bytes are copied as they lie, so TRGB must keep the byte order of a 24-bit pixel.
    // x is not checked here.
    std::memcpy(ScanLine(y) + static_cast<size_t>(x) * 3, &colour, 3);
}

void TIEBitmap::Fill(TRGB colour)
{
    // Goes through SetPixelRGB, so any other format throws, while an empty bitmap has no pixel to
    // set and passes quietly.
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            SetPixelRGB(x, y, colour);
}

bool TIEBitmap::SameContent(const TIEBitmap& other) const
{
    if (m_width != other.m_width || m_height != other.m_height || m_format != other.m_format)
        return false;
    if (m_palette != other.m_palette)
        return false;
    // Counts only the bytes that hold pixels, so differing row padding does not make two pictures
    // unequal.
    size_t used = (static_cast<size_t>(m_width) * BitCount() + 7) / 8;
    for (int y = 0; y < m_height; ++y)
        if (std::memcmp(ScanLine(y), other.ScanLine(y), used) != 0)
            return false;
    if (HasAlphaChannel() != other.HasAlphaChannel())
        return false;
    // Both bitmaps have an alpha plane or both lack one by now, so the other's can be followed
    // when this one exists.
    return !m_alpha || m_alpha->SameContent(*other.m_alpha);
}

} // namespace pelmora
