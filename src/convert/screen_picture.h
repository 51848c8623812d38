#pragma once

#include "imaging/ie_file_format_registry.h"

#include <string>

namespace pelmora {

class TIEBitmap;

// The picture a full-screen view shows, made as fast as the file allows, turned upright as the
// file's orientation asks:
// - a RAW: its largest embedded preview (the one the RAW decoder finds: maker note, sub-IFD,
//   the container's own), else a quick half-size development of the sensor data;
// - a JPEG: decoded by the coarsest DCT step that keeps the longer side at least
//   `leastLongSide`;
// - anything else: decoded whole.
// `leastLongSide` 0 asks for every pixel there is (a view at 100 %). Thread-safe; never throws,
// and a failure's message names the file. The RAW settings file is not applied: this is the
// camera's view of the shot.
TIEReadResult LoadScreenPicture(const std::string& path, int leastLongSide, TIEBitmap& picture);

} // namespace pelmora
