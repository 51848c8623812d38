#include "imaging/image_ops.h"
#include "imaging/parallel_rows.h"

namespace pelmora {

void IEEnsure24Bit(TIEBitmap& bitmap)
{
    if (!bitmap.IsEmpty() && bitmap.PixelFormat() != TIEPixelFormat::ie24RGB)
        bitmap.ConvertTo24Bit();
}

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

void IEApplyChannelLuts(TIEBitmap& bitmap, const uint8_t (&lutB)[256], const uint8_t (&lutG)[256],
    const uint8_t (&lutR)[256], TProgressRec& progress)
{
    IEForEachRow24(bitmap, progress, [&](uint8_t* p, int width) {
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = lutB[p[0]];
            p[1] = lutG[p[1]];
            p[2] = lutR[p[2]];
        }
    });
}

} // namespace pelmora
