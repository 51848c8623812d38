#pragma once

#include "core/ie_bitmap.h"

namespace pelmora {

// Resamples `source` (any layout) to width x height with the triangle (tent) filter, widened by
// the reduction factor when shrinking so that every source pixel contributes. The result is
// 24-bit; an alpha channel is not carried over. Throws PelmoraError(InvalidArgument) for an
// empty source or a non-positive target size, PelmoraError(TooLarge) for oversize targets.
TIEBitmap ResampleTriangle(const TIEBitmap& source, int width, int height);

} // namespace pelmora
