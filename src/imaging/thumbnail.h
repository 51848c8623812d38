#pragma once

#include "imaging/ie_file_format_registry.h"

#include <functional>
#include <string>

namespace pelmora {

class TIEBitmap;
class TIOParamsVals;

// The largest thumbnail for which an embedded preview (EXIF or RAW) is good enough.
inline constexpr int kIEEmbeddedThumbnailLimit = 200;

// A 24-bit thumbnail of the file whose longer side is at most `maxSide`, aspect kept, turned
// upright as the file's orientation asks. Sources,
// first that applies: the EXIF thumbnail (when `useEmbedded` and maxSide <= 200); for JPEG a
// DCT-scaled decode; for plug-in formats the plug-in's embedded preview; else a full decode.
// The result is then reduced with the triangle filter when still larger than maxSide.
// Thread-safe: several thumbnails may be made at once. A failure's message names the file.
// `prepare`, when given, sets up the reader's record before the read (a RAW's development).
TIEReadResult IEMakeThumbnail(const std::string& path, int maxSide, TIEBitmap& thumbnail,
    bool useEmbedded = true, const std::function<void(TIOParamsVals&)>& prepare = {});

} // namespace pelmora
