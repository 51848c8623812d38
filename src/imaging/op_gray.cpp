#include "image_ops.h"
#include "parallel_rows.h"

namespace pelmora {

void IEConvertToGray(TIEBitmap& bitmap, TProgressRec& progress)
{
    IEEnsure24Bit(bitmap);
    const int width = bitmap.Width();
    TIEBandProgress report(progress);
    IEParallelRows(bitmap.Height(), width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = bitmap.ScanLine(y);
            for (int x = 0; x < width; ++x, p += 3) {
                // BT.601 luma in 16.16 fixed point, rounded.
                const auto v = static_cast<uint8_t>(
                    (7471 * p[0] + 38470 * p[1] + 19595 * p[2] + 32768) >> 16);
                p[0] = p[1] = p[2] = v;
            }
            report.rowDone(y0, y1, y);
        }
    });
    report.finish();
}

} // namespace pelmora
