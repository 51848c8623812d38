#pragma once

#include "imaging/ie_file_format_registry.h"

namespace pelmora {

class TIEBitmap;
class TIEStream;
class TIOParamsVals;
struct TProgressRec;

// The TIFF reader (libtiff). Reads page TIFF_IMAGEINDEX: bilevel, grey 8/16, RGB 8/16 (with
// alpha), palette 1..8 bits and CMYK directly; every other photometric, depth, tiling or
// JPEG/OJPEG layout libtiff can decode through its RGBA path. Fills the record's geometry,
// TIFF fields, palette and resolution, then the EXIF fields of that page. Unless
// ISNATIVEPIXELFORMAT is set, the picture is converted to 24-bit (bilevel stays 1-bit).
TIEReadResult IEReadTiff(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, TIEReadWhat what);

} // namespace pelmora
