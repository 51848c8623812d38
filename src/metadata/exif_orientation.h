#pragma once

namespace pelmora {

class TIEBitmap;
class TIOParamsVals;

// Turns and flips the bitmap in place so that an image stored with EXIF orientation `v`
// stands upright; 1 and values outside 1..8 change nothing.
void IEAdjustEXIFOrientation(TIEBitmap& bitmap, int v);

// Turns a freshly read picture upright by the orientation its file gave (EXIF_ORIENTATION; 0,
// the tag's absence, means upright) and makes the record say so: both orientation fields and
// an XMP orientation become 1, so that no viewer turns the picture a second time.
void IEMakeUpright(TIEBitmap& bitmap, TIOParamsVals& params);

// After a read: a file whose EXIF gives no orientation tag but whose XMP packet gives one
// (tiff:Orientation) is taken to be stored that way, as other readers take it. Answers whether
// the record's orientation was set from the XMP packet.
bool IEAdoptXmpOrientation(TIOParamsVals& params);

} // namespace pelmora
