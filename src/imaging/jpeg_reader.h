#pragma once

#include "imaging/ie_file_format_registry.h"

namespace pelmora {

class TIEBitmap;
class TIEStream;
class TIOParamsVals;
struct TProgressRec;

// The JPEG reader (libjpeg-turbo). Keeps every COM/APPn segment and runs the metadata step
// (markers, EXIF, IPTC, XMP, JFIF density), records the progressive flag and the colour space,
// and decodes grey, YCbCr, RGB, CMYK and YCCK sources (Adobe-inverted CMYK included) to 24-bit.
// JPEG_SCALE asks for a DCT-scaled decode. A truncated file fails; other decoder warnings are
// counted in JPEG_WARNINGTOT/JPEG_WARNINGCODE.
TIEReadResult IEReadJpeg(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, TIEReadWhat what);

// A reduced decode for thumbnails: the EXIF thumbnail when `useExifThumbnail` and the file has
// one, else the coarsest DCT scale (1/1 .. 1/8) whose result keeps the longer side at least
// `minLongSide`. Metadata is read as for a full read.
TIEReadResult IEReadJpegScaled(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, int minLongSide, bool useExifThumbnail);

} // namespace pelmora
