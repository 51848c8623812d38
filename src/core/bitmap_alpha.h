#pragma once

#include "core/ie_bitmap.h"

namespace pelmora {

// Whether the bitmap has an alpha plane in which some pixel is not fully opaque.
bool IEHasTranslucentAlpha(const TIEBitmap& bitmap);

// Lays the picture over a plain `background` as its alpha says and removes the alpha plane: what
// a format without transparency must hold instead of the colours hidden under transparent
// pixels. 24-bit and 48-bit pictures are blended as they are, other layouts become 24-bit first.
// A bitmap without an alpha plane is left alone.
void IECompositeAlpha(TIEBitmap& bitmap, TRGB background);

} // namespace pelmora
