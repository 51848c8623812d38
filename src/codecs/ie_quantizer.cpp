/*
 * Turns a 24-bit bitmap into a palette and one index per pixel, choosing the method once, in the
 * constructor. An all-grey image gets an even ramp, one with few enough colours keeps them, and
 * the rest goes to the library. The grey and exact paths store no indexes: RowIndexes reads the
 * bitmap's rows again, so the pixels must not change after construction. The library path stores
 * the indexes of the whole image.
 */
#include "codecs/ie_quantizer.h"

#include "codecs/format_libraries.h"
#include "core/checked_size.h"
#include "core/pelmora_error.h"

#include <algorithm>
#include <memory>

namespace pelmora {

namespace {

// Packs blue into the low byte, green above it and red on top: bytes 10, 20, 30 hex give 0x302010.
// The top byte stays zero.
uint32_t key(const uint8_t* bgr)
{
    return bgr[0] | (bgr[1] << 8) | (bgr[2] << 16);
}

// Stops at the first coloured pixel; a bitmap without rows counts as grey.
bool allGrey(const TIEBitmap& bitmap)
{
    const size_t width = static_cast<size_t>(bitmap.Width());
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* p = bitmap.ScanLine(y);
        for (size_t x = 0; x < width; ++x, p += 3)
            if (p[0] != p[1] || p[1] != p[2])
                return false;
    }
    return true;
}

struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};
template <class T> using LiqPtr = std::unique_ptr<T, LiqDeleter>;

// Feeds the library one RGBA row at a time from the B,G,R rows, so no RGBA copy of the
// whole image is made.
void rgbaRow(liq_color rowOut[], int row, int width, void* user)
{
    const auto* bitmap = static_cast<const TIEBitmap*>(user);
    const uint8_t* p = bitmap->ScanLine(row);
    for (int x = 0; x < width; ++x, p += 3)
        rowOut[x] = liq_color {p[2], p[1], p[0], 255};
}

} // namespace

TIEQuantizer::TIEQuantizer(const TIEBitmap& bitmap, int colours)
    : m_bitmap(bitmap)
    , m_colours(std::clamp(colours, 2, 256))
{
    enforce(bitmap.PixelFormat() == TIEPixelFormat::ie24RGB, ErrorCode::InvalidArgument,
        "the quantizer takes 24-bit bitmaps");
    m_grey = allGrey(bitmap);
    if (m_grey) {
        for (int i = 0; i < m_colours; ++i) {
            // Four colours give the levels 0, 85, 170 and 255.
            const auto level = static_cast<uint8_t>(i * 255 / (m_colours - 1));
            m_palette.push_back(TRGB {level, level, level});
        }
        return;
    }
    m_exact = collectExactPalette();
    if (!m_exact)
        quantizeWithLibrary();
    // Both paths add at most m_colours entries, so this pads and does not cut.
    m_palette.resize(static_cast<size_t>(m_colours));
}

bool TIEQuantizer::collectExactPalette()
{
    std::vector<uint32_t>& keys = m_exactKeys; // kept sorted: the index of a colour is its rank
    const size_t width = static_cast<size_t>(m_bitmap.Width());
    // No key has its top byte set, so this start value cannot match the first pixel.
    uint32_t last = 0xFFFFFFFF;
    for (int y = 0; y < m_bitmap.Height(); ++y) {
        const uint8_t* p = m_bitmap.ScanLine(y);
        for (size_t x = 0; x < width; ++x, p += 3) {
            const uint32_t k = key(p);
            // Runs of one colour skip the binary search.
            if (k == last)
                continue;
            last = k;
            auto it = std::lower_bound(keys.begin(), keys.end(), k);
            if (it != keys.end() && *it == k)
                continue;
            // Reached only for a colour not yet listed, so an image with exactly m_colours colours
            // still passes. Nothing has gone into m_palette at this point, which leaves it empty
            // for the library path.
            if (keys.size() == static_cast<size_t>(m_colours)) {
                keys.clear();
                return false;
            }
            keys.insert(it, k);
        }
    }
    // Going through the keys in sorted order makes palette entry i the colour of key i, the rank
    // RowIndexes looks up.
    for (uint32_t k : keys)
        m_palette.push_back(TRGB {
            static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k >> 16)});
    return true;
}

void TIEQuantizer::quantizeWithLibrary()
{
    LiqPtr<liq_attr> attr(liq_attr_create());
    enforce(attr != nullptr, ErrorCode::Codec, "colour quantizer unavailable");
    liq_set_max_colors(attr.get(), m_colours);
    LiqPtr<liq_image> image(liq_image_create_custom(attr.get(), rgbaRow,
        const_cast<TIEBitmap*>(&m_bitmap), m_bitmap.Width(), m_bitmap.Height(), 0));
    enforce(image != nullptr, ErrorCode::Codec, "colour quantizer refused the image");
    liq_result* raw = nullptr;
    enforce(liq_image_quantize(image.get(), attr.get(), &raw) == LIQ_OK, ErrorCode::Codec,
        "colour quantization failed");
    LiqPtr<liq_result> result(raw);
    m_indexes.resize(
        checkedMul(static_cast<size_t>(m_bitmap.Width()), static_cast<size_t>(m_bitmap.Height())));
    enforce(liq_write_remapped_image(result.get(), image.get(), m_indexes.data(), m_indexes.size())
            == LIQ_OK,
        ErrorCode::Codec, "colour remapping failed");
    // Read after remapping, because the library may still refine the palette while it remaps. The
    // palette belongs to the result, so its entries are copied out.
    const liq_palette* palette = liq_get_palette(result.get());
    for (unsigned i = 0; i < palette->count; ++i)
        m_palette.push_back(
            CreateRGB(palette->entries[i].r, palette->entries[i].g, palette->entries[i].b));
}

void TIEQuantizer::RowIndexes(int y, uint8_t* out) const
{
    const size_t width = static_cast<size_t>(m_bitmap.Width());
    const uint8_t* p = m_bitmap.ScanLine(y);
    if (m_grey) {
        const int top = m_colours - 1;
        // Adding 127 rounds to the nearest level. With 16 colours, grey 128 gives (128 * 15 + 127)
        // / 255 = 8, whose ramp level is 136; level 7 would be 119, one step further away.
        for (size_t x = 0; x < width; ++x, p += 3)
            out[x] = static_cast<uint8_t>((p[0] * top + 127) / 255);
    } else if (m_exact) {
        for (size_t x = 0; x < width; ++x, p += 3) {
            auto it = std::lower_bound(m_exactKeys.begin(), m_exactKeys.end(), key(p));
            out[x] = static_cast<uint8_t>(it - m_exactKeys.begin());
        }
    } else {
        const uint8_t* row = m_indexes.data() + static_cast<size_t>(y) * width;
        std::copy(row, row + width, out);
    }
}

} // namespace pelmora
