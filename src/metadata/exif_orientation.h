#pragma once

namespace pelmora {

class TIEBitmap;

// Turns and flips the bitmap in place so that an image stored with EXIF orientation `v`
// stands upright; 1 and values outside 1..8 change nothing.
void IEAdjustEXIFOrientation(TIEBitmap& bitmap, int v);

} // namespace pelmora
