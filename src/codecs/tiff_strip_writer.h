#pragma once

#include "codecs/tiff_directory_writer.h"
#include "codecs/tiff_image_plan.h"

#include <cstddef>

namespace pelmora {

// Bitmap bytes a strip aims at: strips hold about this much of the working bitmap.
constexpr size_t kTIFFStripBytes = 524288;

// The offset of a stream position in the structure `ifd` belongs to; PelmoraError(TooLarge) past
// the 4 GB a TIFF file can address.
uint32_t TIFFOffsetOf(const TIFFEntryList& ifd, int64_t position);

// Rows per strip for `height` rows of `rowLen` bitmap bytes (rows padded to 4 bytes):
// R = H / max(H * rowLen / 512 KB, 1); the whole image (R = H) for JPEG, and for Deflate unless
// `deflateInStrips`.
int TIFFRowsPerStrip(int height, size_t rowLen, uint16_t compression, bool deflateInStrips = false);

// Writes the plan's rows through its compressor in strips at the stream's position and adds
// RowsPerStrip, StripOffsets and StripByteCounts to `ifd` (several strips: LONG arrays written
// after the image data). Stops at the first row after the abort flag is raised, adding
// nothing then. A stream that refuses bytes raises the flag; zlib failures throw
// EZCompressionError.
void WriteTIFFStrips(TIFFEntryList& ifd, const TIFFImagePlan& plan, TProgressRec& progress);

} // namespace pelmora
