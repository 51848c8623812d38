#include "metadata/exif_orientation.h"

#include "core/bitmap_transform.h"

namespace pelmora {

namespace {

struct OrientationStep {
    bool flipVerticalFirst;
    int quarterTurns; // counter-clockwise
    bool flipHorizontal;
};

// Index v - 1 for v in 1..8.
constexpr OrientationStep kSteps[8] = {
    {false, 0, false},
    {false, 0, true},
    {true, 0, true},
    {true, 0, false},
    {false, 1, true},
    {false, -1, false},
    {false, -1, true},
    {false, 1, false},
};

} // namespace

void IEAdjustEXIFOrientation(TIEBitmap& bitmap, int v)
{
    if (v < 1 || v > 8)
        return;
    const OrientationStep& step = kSteps[v - 1];
    if (step.flipVerticalFirst)
        FlipVertical(bitmap);
    if (step.quarterTurns != 0)
        RotateQuarter(bitmap, step.quarterTurns);
    if (step.flipHorizontal)
        FlipHorizontal(bitmap);
}

} // namespace pelmora
