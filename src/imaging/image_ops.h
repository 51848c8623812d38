#pragma once

#include "core/ie_bitmap.h"
#include "core/progress_rec.h"

#include <functional>

namespace pelmora {

// Colour channels for GammaCorrect, combinable.
enum TIEChannel : unsigned { iecRed = 1, iecGreen = 2, iecBlue = 4, iecRGB = 7 };

enum class TIEAntialiasMode { ierNearest, ierBilinear, ierBicubic };

// The image operations. Each works on 24-bit pictures and on 48-bit ones at their full depth
// (a 16-bit grey picture is widened to 48-bit first, every other layout becomes 24-bit), reports
// 0..100 through `progress` (from the calling thread only) and splits its rows over the cores.
// Whatever the depth, an operation does the same to the picture: its 48-bit result reduced to
// 8 bits is the 24-bit result, give or take the rounding.

// Turns by `angle` degrees counter-clockwise; the picture takes the turned bounding box. Quarter
// turns are exact; other angles sample the source with `mode` (nearest without antialiasing) and
// fill the uncovered corners with `background`.
void IERotate(TIEBitmap& bitmap, double angle, bool antialias, TIEAntialiasMode mode,
    TRGB background, TProgressRec& progress);

// Neutralises a colour cast: each channel is scaled so that the average of the well-exposed
// pixels becomes grey, with the gains limited so that at most a sliver of highlights clips.
void IEWhiteBalanceAutoWhite(TIEBitmap& bitmap, TProgressRec& progress);

// Grey by luminance (BT.601 weights); stays 24-bit with R = G = B.
void IEConvertToGray(TIEBitmap& bitmap, TProgressRec& progress);

// Unsharp mask: the picture minus its mean over a square of 2 * (neighbourhood / 2) + 1 pixels
// (at least 3), added back with weight intensity / 10. Intensity 1..100; 1 is the weakest.
void IESharpen(TIEBitmap& bitmap, int intensity, int neighbourhood, TProgressRec& progress);

// Resamples to width x height with a Lanczos filter of three lobes (widened by the reduction
// factor when shrinking). 8- and 16-bit grey and RGB keep their layout, other layouts become
// 24-bit; an alpha channel is resampled too, and colours are weighted by it. The bytes do not
// depend on how many cores share the rows.
void IEResample(TIEBitmap& bitmap, int width, int height, TProgressRec& progress);

// -100 (flat grey) .. 0 (unchanged) .. 100 (near threshold); a monotonic curve around mid-grey.
void IEContrast(TIEBitmap& bitmap, double value, TProgressRec& progress);

// Turns every hue by `degrees` around the grey axis (greys stay grey).
void IEAdjustTint(TIEBitmap& bitmap, double degrees, TProgressRec& progress);

// out = 255 * (in / 255)^(1 / gamma) on the named channels; gamma 1 changes nothing.
void IEGammaCorrect(TIEBitmap& bitmap, double gamma, unsigned channels, TProgressRec& progress);

// Helpers shared by the operations.
void IEEnsure24Bit(TIEBitmap& bitmap);
// The layout the operations work in: 48-bit stays, 16-bit grey becomes 48-bit, the rest 24-bit.
void IEEnsureWorkingLayout(TIEBitmap& bitmap);
inline bool IEIsDeep(const TIEBitmap& bitmap)
{
    return bitmap.PixelFormat() == TIEPixelFormat::ie48RGB;
}
// Converts to 24-bit, then runs `row(pixels, width)` on every row in place, rows split over the
// cores, progress reported from the calling thread.
void IEForEachRow24(
    TIEBitmap& bitmap, TProgressRec& progress, const std::function<void(uint8_t*, int)>& row);
// The same for a 48-bit picture: `row` gets R, G, B samples in native byte order.
void IEForEachRow48(
    TIEBitmap& bitmap, TProgressRec& progress, const std::function<void(uint16_t*, int)>& row);
// A tone curve on the 8-bit scale: 0..255 in, 0..255 out (16-bit samples go in as value / 257
// and come out x 257, so one curve serves both depths).
using TIEToneCurve = std::function<double(double)>;
// Maps every sample of each channel through its curve (rounded, clamped), in parallel.
void IEApplyChannelCurves(TIEBitmap& bitmap, const TIEToneCurve& red, const TIEToneCurve& green,
    const TIEToneCurve& blue, TProgressRec& progress);

} // namespace pelmora
