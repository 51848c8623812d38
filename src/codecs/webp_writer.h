#pragma once

#include "core/ie_bitmap.h"
#include "core/progress_rec.h"
#include "metadata/io_params_vals.h"

#include <string>

namespace pelmora {

// Writes `bitmap` as a lossy WebP file at `path` with quality WEBP_QUALITY (1..100), tuned for
// photographs, keeping an alpha channel when the bitmap has one. The EXIF fields (when
// EXIF_HASEXIF), XMP_INFO and the input ICC profile go into the file's EXIF, XMP and ICCP
// chunks. A picture whose EXIF_ORIENTATION turns or mirrors it is stored turned upright, and
// its EXIF and XMP then say 1 (the record is left as it was). The file is written like the JPEG
// writer's: through a temporary file that replaces the target only when complete; failures throw
// PelmoraError (Unsupported for a side above 16383 pixels, Codec for an encoder error, Io,
// Aborted). On success params.FILENAME = path and params.FILETYPE = ioWEBP (26).
void SaveToFileWebP(const std::string& path, const TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress);

} // namespace pelmora
