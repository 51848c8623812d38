#pragma once

#include "codecs/jpeg_exception.h"
#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "core/progress_rec.h"
#include "metadata/io_params_vals.h"

#include <string>

namespace pelmora {

// Writes `bitmap` as a JPEG file at `path`, with the compression options and metadata of
// `params`:
// - a bitmap that is neither 24-bit nor 1-bit is converted to 24-bit in place first;
// - the IPTC (APP13), EXIF (APP1), XMP (APP1) and colour profile (APP2) entries of
//   params.JPEG_SavedMarkers are rebuilt from IPTC_Info, the EXIF fields (when EXIF_HASEXIF),
//   XMP_INFO and the profile of the pixels as written, and stay in the record;
// - the data goes to a temporary file beside the target, which replaces the target only once
//   the whole image was written and flushed to disk. On any failure the temporary file is
//   removed, an existing file at `path` is left as it was, and an exception is thrown:
//   EIEJpegException for a library error, PelmoraError (Io with the system's reason, Aborted
//   when the caller raised the abort flag, InvalidArgument for an empty bitmap) otherwise;
// - on success params.FILENAME = path and params.FILETYPE = 3.
// `progress` carries the progress callback and the caller's abort flag (which this clears
// before writing); without a flag a local one is used.
void SaveToFileJpeg(
    const std::string& path, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);

// Compresses `bitmap` into `stream` at its position: JPEG_COLORSPACE, JPEG_QUALITY,
// JPEG_DCTMETHOD, JPEG_OPTIMALHUFFMAN, JPEG_SMOOTH, JPEG_PROGRESSIVE and DPIX/DPIY (0 = the
// default density) set the library up; params.JPEG_SavedMarkers is sorted in place and written
// after the library's own header markers, APP14 entries excepted. Rows are fed top down; a
// bitmap that is not 24-bit, or whose alpha plane is not fully opaque, is compressed from a
// temporary 24-bit copy (laid over white) and left unchanged.
// Failures:
// - empty bitmap: the abort flag is set and nothing is written;
// - short stream write: the abort flag is set, feeding stops and the stream is left truncated;
// - library error: the abort flag is set and EIEJpegException is thrown.
void WriteJPegStream(
    TIEStream& stream, const TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);

// How WriteJPegStream spreads the work; the bytes written never depend on it. Large pictures
// are coded on every core (the library computes the coefficients in strips, the scans are
// Huffman-coded each on its own thread); small ones, and settings with restart markers,
// arithmetic coding or smoothing, go through the library in one pass.
struct JpegEncodeOptions {
    enum class Mode { Auto, OnePass, Parallel };
    Mode mode = Mode::Auto;
    unsigned threads = 0;   // 0: one per core
    int minStripPixels = 0; // 0: the default strip size
};
void WriteJPegStream(TIEStream& stream, const TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, const JpegEncodeOptions& options);

} // namespace pelmora
