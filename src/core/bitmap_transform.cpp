/*
 * Turns and mirrors bitmaps by moving whole pixels, without any resampling. Mirrors and the half
 * turn work in place, while the two quarter turns build a new bitmap, since width and height
 * change places. For those, a small map function names the source pixel of each destination pixel,
 * and remap picks the copy loop that fits the pixel size. The alpha plane goes through the same
 * steps as a bitmap of its own.
 */
#include "core/bitmap_transform.h"

#include "core/ie_bitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace pelmora {

namespace {

// Square blocks keep both the rows read and the rows written in cache.
constexpr int kTile = 64;

struct Pixel1Bit {
    // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted down by 5,
    // which matches the mask 0x20 in set().
    static bool get(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
    static void set(uint8_t* row, int x, bool v)
    {
        const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
        row[x >> 3] = static_cast<uint8_t>(v ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask));
    }
};

// Destination pixel (dx, dy) takes source pixel map(dx, dy); N bytes per pixel.
template <int N, typename Map> void remapBytes(const TIEBitmap& src, TIEBitmap& dst, Map map)
{
    const int dw = dst.Width();
    const int dh = dst.Height();
    for (int ty = 0; ty < dh; ty += kTile) {
        for (int tx = 0; tx < dw; tx += kTile) {
            // Tiles at the right and bottom edges are cut short: a width of 100 gives columns 0 to
            // 63 and 64 to 99.
            const int yEnd = std::min(dh, ty + kTile);
            const int xEnd = std::min(dw, tx + kTile);
            for (int dy = ty; dy < yEnd; ++dy) {
                uint8_t* out = dst.ScanLine(dy) + static_cast<size_t>(tx) * N;
                for (int dx = tx; dx < xEnd; ++dx, out += N) {
                    // The result is not checked against the source, so a map must stay inside it
                    // for every destination pixel.
                    auto [sx, sy] = map(dx, dy);
                    std::memcpy(out, src.ScanLine(sy) + static_cast<size_t>(sx) * N, N);
                }
            }
        }
    }
}

template <typename Map> void remapBits(const TIEBitmap& src, TIEBitmap& dst, Map map)
{
    for (int dy = 0; dy < dst.Height(); ++dy) {
        uint8_t* out = dst.ScanLine(dy);
        for (int dx = 0; dx < dst.Width(); ++dx) {
            auto [sx, sy] = map(dx, dy);
            Pixel1Bit::set(out, dx, Pixel1Bit::get(src.ScanLine(sy), sx));
        }
    }
}

template <typename Map> void remap(const TIEBitmap& src, TIEBitmap& dst, Map map)
{
    // The cases cover each non-zero depth that BitsPerPixel returns. A new pixel format with
    // another depth needs a case here, or its turned copy receives no pixels.
    switch (src.BitCount()) {
    case 1:
        return remapBits(src, dst, map);
    case 8:
        return remapBytes<1>(src, dst, map);
    case 16:
        return remapBytes<2>(src, dst, map);
    case 24:
        return remapBytes<3>(src, dst, map);
    case 32:
        return remapBytes<4>(src, dst, map);
    case 48:
        return remapBytes<6>(src, dst, map);
    default:
        return;
    }
}

// Builds the turned or mirrored copy of one plane (pixels or alpha).
template <typename Map> TIEBitmap transformed(const TIEBitmap& src, int width, int height, Map map)
{
    TIEBitmap dst(width, height, src.PixelFormat());
    dst.Palette() = src.Palette();
    remap(src, dst, map);
    return dst;
}

template <typename Map> void applyWithAlpha(TIEBitmap& bitmap, int width, int height, Map map)
{
    TIEBitmap result = transformed(bitmap, width, height, map);
    // Looked up without creating one, so a bitmap that had no alpha plane does not gain one by
    // being turned.
    if (const TIEBitmap* alpha = bitmap.AlphaChannelOrNull())
        result.AlphaChannel() = transformed(*alpha, width, height, map);
    // Replaced only when both planes are complete: the alpha is still read from the old bitmap,
    // and a failed allocation leaves that bitmap unchanged.
    bitmap = std::move(result);
}

void reverseRow(uint8_t* row, int width, int bytesPerPixel)
{
    // The ends swap towards the middle, and the middle pixel of an odd width stays put: width 5
    // swaps 0 with 4 and 1 with 3.
    for (int l = 0, r = width - 1; l < r; ++l, --r)
        std::swap_ranges(row + static_cast<size_t>(l) * bytesPerPixel,
            row + static_cast<size_t>(l + 1) * bytesPerPixel,
            row + static_cast<size_t>(r) * bytesPerPixel);
}

void flipPlaneHorizontal(TIEBitmap& plane)
{
    const int w = plane.Width();
    if (plane.BitCount() == 1) {
        // Pixels that share a byte cannot be swapped as byte ranges, and writing in place would
        // destroy bits still to be read, so each row is read from a copy.
        std::vector<uint8_t> copy(plane.RowLen());
        for (int y = 0; y < plane.Height(); ++y) {
            uint8_t* row = plane.ScanLine(y);
            std::memcpy(copy.data(), row, copy.size());
            for (int x = 0; x < w; ++x)
                Pixel1Bit::set(row, x, Pixel1Bit::get(copy.data(), w - 1 - x));
        }
        return;
    }
    for (int y = 0; y < plane.Height(); ++y)
        reverseRow(plane.ScanLine(y), w, plane.BitCount() / 8);
}

void flipPlaneVertical(TIEBitmap& plane)
{
    // Swaps whole rows, padding included, which works for every depth; the middle row of an odd
    // height is not touched.
    for (int top = 0, bottom = plane.Height() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(
            plane.ScanLine(top), plane.ScanLine(top) + plane.RowLen(), plane.ScanLine(bottom));
}

struct Point {
    int x;
    int y;
};

} // namespace

void FlipHorizontal(TIEBitmap& bitmap)
{
    if (bitmap.IsEmpty())
        return;
    flipPlaneHorizontal(bitmap);
    if (bitmap.HasAlphaChannel())
        flipPlaneHorizontal(bitmap.AlphaChannel());
}

void FlipVertical(TIEBitmap& bitmap)
{
    if (bitmap.IsEmpty())
        return;
    flipPlaneVertical(bitmap);
    if (bitmap.HasAlphaChannel())
        flipPlaneVertical(bitmap.AlphaChannel());
}

void RotateQuarter(TIEBitmap& bitmap, int quarterTurnsCounterClockwise)
{
    // The remainder of a negative number is negative in C++, hence the added 4: -1 becomes 3, -4
    // becomes 0 and 5 becomes 1.
    const int turns = ((quarterTurnsCounterClockwise % 4) + 4) % 4;
    if (bitmap.IsEmpty() || turns == 0)
        return;
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    if (turns == 2) {
        // Two mirrors equal a half turn and need no second bitmap.
        FlipVertical(bitmap);
        FlipHorizontal(bitmap);
    } else if (turns == 1) {
        // For a picture 3 wide and 2 high the result is 2 wide and 3 high, and its top left pixel
        // comes from (2, 0), the old top right. The clockwise map below takes it from (0, 1), the
        // old bottom left.
        applyWithAlpha(bitmap, h, w, [w](int dx, int dy) { return Point {w - 1 - dy, dx}; });
    } else {
        applyWithAlpha(bitmap, h, w, [h](int dx, int dy) { return Point {dy, h - 1 - dx}; });
    }
}

} // namespace pelmora
