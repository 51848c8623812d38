/*
 * Turns one scan line of the plan's bitmap into the sample bytes the TIFF stores, before any
 * compression. PrepareTIFFRow picks a converter by the plan's row kind, while TIFFSamplesPerPixel
 * and TIFFPreparedRowBytes answer from the same row kind. The three have to agree, because the
 * caller sizes its buffer by the byte count and the converters fill it without checking a length.
 * Nothing is kept from one row to the next, so differencing starts afresh at the left edge.
 */
#include "codecs/tiff_row_preparation.h"

#include "codecs/cielab_conversion.h"
#include "codecs/cmyk_conversion.h"

#include <cstring>
#include <vector>

namespace pelmora {

namespace {

// 16-bit samples go in the structure's byte order: readers swap them by the header's mark.
void store16(const TIFFImagePlan& plan, uint8_t* p, uint16_t v)
{
    // The low byte lands second in a big-endian structure: 0x1234 is stored as 12 34 there and as
    // 34 12 otherwise, whatever the machine's own order.
    p[plan.bigEndian ? 1 : 0] = static_cast<uint8_t>(v);
    p[plan.bigEndian ? 0 : 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t loadNative16(const uint8_t* p)
{
    // Copying the two bytes instead of casting the pointer keeps the read valid at any alignment.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void bilevel(const TIFFImagePlan& plan, const uint8_t* src, uint8_t* out, size_t width)
{
    // Rounds up to whole bytes: 10 pixels take 2 bytes. The fax inversion below works on whole
    // bytes too, so it also flips the unused bits of the last one.
    const size_t bytes = (width + 7) / 8;
    std::memcpy(out, src, bytes);
    if (plan.isFax()) // the fax codings take 1 = black; the bitmap has 1 = white
        for (size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<uint8_t>(~out[i]);
}

void swap16Row(const TIFFImagePlan& plan, const uint8_t* src, uint8_t* out, size_t samples)
{
    for (size_t i = 0; i < samples; ++i)
        store16(plan, out + 2 * i, loadNative16(src + 2 * i));
}

void rgb(const uint8_t* src, uint8_t* out, size_t width)
{
    for (size_t x = 0; x < width; ++x, src += 3, out += 3) {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
    }
}

void rgbAlpha(const TIFFImagePlan& plan, int y, const uint8_t* src, uint8_t* out, size_t width)
{
    // The alpha plane is a separate image with one byte per pixel. The pointer is used unchecked,
    // so this row kind requires a bitmap that has an alpha channel.
    const uint8_t* alpha = plan.bitmap->AlphaChannelOrNull()->ScanLine(y);
    for (size_t x = 0; x < width; ++x, src += 3, out += 4) {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
        out[3] = alpha[x];
    }
}

// Horizontal differencing between the bitmap's own pixels, never between differenced ones.
void rgbDifferenced(const uint8_t* src, uint8_t* out, size_t width)
{
    // The first pixel has no left neighbour and is stored whole; an empty row converts nothing.
    rgb(src, out, width > 0 ? 1 : 0);
    for (size_t x = 1; x < width; ++x) {
        const uint8_t* p = src + 3 * x;
        uint8_t* o = out + 3 * x;
        // p[-1], p[-2] and p[-3] are the left pixel's bytes in the same B, G, R layout. The cast
        // wraps modulo 256: 10 after 250 gives 16, and a reader adding 250 + 16 gets 10 back.
        o[0] = static_cast<uint8_t>(p[2] - p[-1]);
        o[1] = static_cast<uint8_t>(p[1] - p[-2]);
        o[2] = static_cast<uint8_t>(p[0] - p[-3]);
    }
}

// 16-bit R, G, B (and the alpha plane as a fourth sample, x 257); with
// predictor 2 each sample minus the same sample of the left pixel, modulo 65536.
void rgb48(const TIFFImagePlan& plan, int y, const uint8_t* src, uint8_t* out, size_t width)
{
    const uint8_t* alpha = plan.alpha ? plan.bitmap->AlphaChannelOrNull()->ScanLine(y) : nullptr;
    const size_t n = alpha != nullptr ? 4 : 3;
    const bool differenced = plan.rowKind == TIFFRowKind::Rgb48Differenced;
    // Starting from zero makes the first pixel's difference equal to its own value, so it needs no
    // special case.
    uint16_t left[4] = {0, 0, 0, 0};
    for (size_t x = 0; x < width; ++x) {
        uint16_t pixel[4];
        for (size_t c = 0; c < 3; ++c)
            pixel[c] = loadNative16(src + 6 * x + 2 * c);
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and full
        // opacity stays full.
        if (alpha != nullptr)
            pixel[3] = static_cast<uint16_t>(alpha[x] * 257);
        for (size_t c = 0; c < n; ++c) {
            store16(plan, out + 2 * (n * x + c),
                static_cast<uint16_t>(differenced ? pixel[c] - left[c] : pixel[c]));
            // Remembers the original sample, not the difference just stored; with 65000 then 100,
            // the second is stored as 636.
            left[c] = pixel[c];
        }
    }
}

void cmykFromRgb(const uint8_t* src, uint8_t* out, size_t width)
{
    // The converter's bytes are complemented in place afterwards, so a 0 it produced is stored as
    // 255.
    ConvertBGRToInvertedCMYK(src, out, width);
    for (size_t i = 0; i < width * 4; ++i)
        out[i] = static_cast<uint8_t>(255 - out[i]);
}

// Indexes packed at `bits` bits, most significant bit first; 16 bits: index x 257.
void packIndexes(
    const TIFFImagePlan& plan, const uint8_t* indexes, uint8_t* out, size_t width, int bits)
{
    if (bits == 8) {
        std::memcpy(out, indexes, width);
        return;
    }
    if (bits == 16) {
        for (size_t x = 0; x < width; ++x)
            store16(plan, out + 2 * x, static_cast<uint16_t>(indexes[x] * 257));
        return;
    }
    // The loop below only sets bits, so the row must start at zero; this also leaves the padding
    // bits of the last byte at 0.
    std::memset(out, 0, (width * static_cast<size_t>(bits) + 7) / 8);
    size_t bit = 0;
    // With 4 bits, indexes 10 and 3 become the single byte 0xA3. Bits of an index above `bits` are
    // dropped.
    for (size_t x = 0; x < width; ++x)
        for (int b = bits - 1; b >= 0; --b, ++bit)
            if ((indexes[x] >> b) & 1)
                out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
}

void indexed(const TIFFImagePlan& plan, int y, uint8_t* out, size_t width)
{
    std::vector<uint8_t> indexes(width);
    plan.quantizer->RowIndexes(y, indexes.data());
    packIndexes(plan, indexes.data(), out, width, plan.bitsPerSample);
}

} // namespace

int TIFFSamplesPerPixel(const TIFFImagePlan& plan)
{
    switch (plan.rowKind) {
    case TIFFRowKind::Bilevel:
    case TIFFRowKind::Grey16:
    case TIFFRowKind::Indexed:
        return 1;
    case TIFFRowKind::RgbAlpha:
    case TIFFRowKind::CmykFromRgb:
    case TIFFRowKind::Cmyk:
        return 4;
    case TIFFRowKind::Rgb48:
    case TIFFRowKind::Rgb48Differenced:
        return plan.alpha ? 4 : 3;
    // Covers Rgb, RgbDifferenced and CieLab.
    default:
        return 3;
    }
}

size_t TIFFPreparedRowBytes(const TIFFImagePlan& plan)
{
    // Rows are packed without the bitmap's padding to 4 bytes: 10 indexed pixels at 4 bits take 5
    // bytes, and 10 Rgb48 pixels with alpha take 80.
    const size_t width = static_cast<size_t>(plan.bitmap->Width());
    switch (plan.rowKind) {
    case TIFFRowKind::Bilevel:
        return (width + 7) / 8;
    case TIFFRowKind::Grey16:
        return width * 2;
    case TIFFRowKind::Indexed:
        return (width * static_cast<size_t>(plan.bitsPerSample) + 7) / 8;
    case TIFFRowKind::Rgb48:
    case TIFFRowKind::Rgb48Differenced:
        return width * 2 * static_cast<size_t>(TIFFSamplesPerPixel(plan));
    default:
        return width * static_cast<size_t>(TIFFSamplesPerPixel(plan));
    }
}

void PrepareTIFFRow(const TIFFImagePlan& plan, int y, uint8_t* out)
{
    const uint8_t* src = plan.bitmap->ScanLine(y);
    const size_t width = static_cast<size_t>(plan.bitmap->Width());
    switch (plan.rowKind) {
    case TIFFRowKind::Bilevel:
        return bilevel(plan, src, out, width);
    case TIFFRowKind::Grey16:
        return swap16Row(plan, src, out, width);
    case TIFFRowKind::Rgb:
        return rgb(src, out, width);
    case TIFFRowKind::RgbAlpha:
        return rgbAlpha(plan, y, src, out, width);
    case TIFFRowKind::RgbDifferenced:
        return rgbDifferenced(src, out, width);
    case TIFFRowKind::CmykFromRgb:
        return cmykFromRgb(src, out, width);
    case TIFFRowKind::CieLab:
        return ConvertBGRToCIELab(src, out, width);
    // The indexes come from the plan's quantizer by row number; the scan line itself is not read
    // here.
    case TIFFRowKind::Indexed:
        return indexed(plan, y, out, width);
    case TIFFRowKind::Cmyk:
        std::memcpy(out, src, width * 4);
        return;
    case TIFFRowKind::Rgb48:
    case TIFFRowKind::Rgb48Differenced:
        return rgb48(plan, y, src, out, width);
    }
}

} // namespace pelmora
