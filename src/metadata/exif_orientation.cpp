#include "metadata/exif_orientation.h"

#include "core/bitmap_transform.h"
#include "metadata/exif_source_tags.h"
#include "metadata/io_params_vals.h"
#include "metadata/xmp_orientation.h"

#include <cstdint>

namespace pelmora {

namespace {

constexpr uint16_t kOrientationTag = 274;

struct OrientationStep {
    bool flipVerticalFirst;
    int quarterTurns; // counter-clockwise
    bool flipHorizontal;
};

// Index v - 1 for v in 1..8. The mirrored turns: 5 stores the picture transposed (its first
// row is the left column), which a clockwise turn and a mirror undo; 7 stores it transversed
// (first row = right column, read bottom up), undone by a counter-clockwise turn and a mirror.
constexpr OrientationStep kSteps[8] = {
    {false, 0, false},
    {false, 0, true},
    {true, 0, true},
    {true, 0, false},
    {false, -1, true},
    {false, -1, false},
    {false, 1, true},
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

bool IEAdoptXmpOrientation(TIOParamsVals& params)
{
    if (params.EXIF_SourceTags.find(ExifDirKind::Ifd0, kOrientationTag) != nullptr)
        return false;
    const int orientation = XmpOrientation(params.XMP_INFO);
    if (orientation == 0)
        return false;
    params.SetEXIF_Orientation(orientation);
    return true;
}

void IEMakeUpright(TIEBitmap& bitmap, TIOParamsVals& params)
{
    IEAdjustEXIFOrientation(bitmap, params.EXIF_ORIENTATION);
    params.SetEXIF_Orientation(1);
    params.XMP_INFO = XmpWithOrientation(params.XMP_INFO, 1);
}

} // namespace pelmora
