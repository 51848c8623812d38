#pragma once

#include "core/ie_bitmap.h"
#include "core/progress_rec.h"
#include "metadata/io_params_vals.h"

#include <string>

namespace pelmora {

// Writes `bitmap` as an AVIF file (AV1 in a HEIF container) at `path` with quality
// AVIF_QUALITY (1..100): full-resolution colour (4:4:4) from 90 up, halved colour resolution
// (4:2:0, what web services expect) below; an alpha channel is kept. The EXIF fields (when
// EXIF_HASEXIF), XMP_INFO and the input ICC profile are stored as the file's Exif and XMP items
// and its colour profile. A picture whose EXIF_ORIENTATION turns or mirrors it is stored turned
// upright, with no turn or mirror property in the container, and its EXIF and XMP then say 1;
// the record is left as it was. The bytes do not depend on the number of cores. Written through a
// temporary file like the JPEG writer's; failures throw PelmoraError (Unsupported for a side
// above 65536 pixels). On success
// params.FILENAME = path and params.FILETYPE = ioAVIF (25).
void SaveToFileAVIF(const std::string& path, const TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress);

} // namespace pelmora
