/*
 * Applies one tone curve per channel to a bitmap, and supplies the layout conversions and row
 * walks this needs. IEApplyChannelCurves settles the layout first, then tabulates each curve over
 * every possible sample value, so the walks over bands of rows only look samples up. Deep pictures
 * keep 16-bit samples in R, G, B order; the others go through 8-bit B, G, R.
 */
#include "imaging/image_ops.h"
#include "imaging/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace pelmora {

void IEEnsure24Bit(TIEBitmap& bitmap)
{
    if (!bitmap.IsEmpty() && bitmap.PixelFormat() != TIEPixelFormat::ie24RGB)
        bitmap.ConvertTo24Bit();
}

void IEEnsureWorkingLayout(TIEBitmap& bitmap)
{
    // 16-bit grey widens to 48-bit colour, which gives it three channels without dropping to 8
    // bits.
    if (bitmap.PixelFormat() == TIEPixelFormat::ie16g)
        bitmap.ConvertTo(TIEPixelFormat::ie48RGB);
    else if (!IEIsDeep(bitmap))
        IEEnsure24Bit(bitmap);
}

// Bands may run at the same time, so `row` must not change shared state without a lock.
void IEForEachRow24(
    TIEBitmap& bitmap, TProgressRec& progress, const std::function<void(uint8_t*, int)>& row)
{
    IEEnsure24Bit(bitmap);
    const int width = bitmap.Width();
    TIEBandProgress report(progress);
    IEParallelRows(bitmap.Height(), width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            row(bitmap.ScanLine(y), width);
            report.rowDone(y0, y1, y);
        }
    });
    report.finish();
}

void IEForEachRow48(
    TIEBitmap& bitmap, TProgressRec& progress, const std::function<void(uint16_t*, int)>& row)
{
    // Nothing is converted here: the bitmap must already hold three 16-bit samples a pixel, as the
    // 6-byte copies assume.
    const int width = bitmap.Width();
    const size_t bytes = static_cast<size_t>(width) * 6;
    TIEBandProgress report(progress);
    IEParallelRows(bitmap.Height(), width, [&](int y0, int y1) {
        // The bitmap is a byte buffer: samples travel through a typed copy of the row.
        std::vector<uint16_t> samples(static_cast<size_t>(width) * 3);
        for (int y = y0; y < y1; ++y) {
            std::memcpy(samples.data(), bitmap.ScanLine(y), bytes);
            row(samples.data(), width);
            std::memcpy(bitmap.ScanLine(y), samples.data(), bytes);
            report.rowDone(y0, y1, y);
        }
    });
    report.finish();
}

void IEApplyChannelCurves(TIEBitmap& bitmap, const TIEToneCurve& red, const TIEToneCurve& green,
    const TIEToneCurve& blue, TProgressRec& progress)
{
    IEEnsureWorkingLayout(bitmap);
    if (IEIsDeep(bitmap)) {
        std::vector<uint16_t> luts[3]; // R, G, B: the layout's order
        const TIEToneCurve* curves[3] = {&red, &green, &blue};
        for (int c = 0; c < 3; ++c) {
            luts[c].resize(65536);
            // Curves work on 0..255 at either depth, and 65535 / 257 = 255. With a doubling curve,
            // sample 25700 enters as 100, leaves as 200 and is stored as 51400.
            for (int v = 0; v < 65536; ++v)
                luts[c][static_cast<size_t>(v)] = static_cast<uint16_t>(
                    std::clamp(std::lround((*curves[c])(v / 257.0) * 257.0), 0L, 65535L));
        }
        IEForEachRow48(bitmap, progress, [&](uint16_t* p, int width) {
            for (int x = 0; x < width; ++x, p += 3)
                for (int c = 0; c < 3; ++c)
                    p[c] = luts[c][p[c]];
        });
        return;
    }
    uint8_t luts[3][256]; // B, G, R: the layout's order
    const TIEToneCurve* curves[3] = {&blue, &green, &red};
    // Clamping precedes the cast: a result of 300 becomes 255, where the cast alone would wrap it
    // to 44.
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            luts[c][v] = static_cast<uint8_t>(std::clamp(std::lround((*curves[c])(v)), 0L, 255L));
    IEForEachRow24(bitmap, progress, [&](uint8_t* p, int width) {
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = luts[0][p[0]];
            p[1] = luts[1][p[1]];
            p[2] = luts[2][p[2]];
        }
    });
}

} // namespace pelmora
