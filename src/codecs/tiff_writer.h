#pragma once

#include "codecs/jpeg_exception.h"
#include "codecs/tiff_directory_writer.h"
#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "core/progress_rec.h"
#include "metadata/io_params_vals.h"

#include <string>

namespace pelmora {

// Writes `bitmap` as a single-page TIFF file at `path`, with the options and
// metadata of `params` (see TIFFWriteStream). The data goes to a temporary file beside the
// target, which replaces the target only once the whole image was written and flushed to
// disk. On any failure the temporary file is removed, an existing file at `path` is left as it
// was, and an exception is thrown: EIEJpegException / EZCompressionError from the JPEG and
// Deflate compressors, PelmoraError (Io with the system's reason, Aborted when the caller
// raised the abort flag, InvalidArgument for an empty bitmap) otherwise. On success
// params.FILENAME = path and params.FILETYPE = 1. `progress` carries the progress callback and
// the caller's abort flag (which this clears before writing); without a flag a local one is used.
void SaveToFileTIFF(
    const std::string& path, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);

// Writes one image into `stream`:
// - insert == false: a new TIFF structure starting at the stream's position (header, EXIF tags
//   or description/resolution, image tags, strips, metadata tags, then IFD0); answers 1. It is
//   little-endian, unless the EXIF tag set carries a big-endian maker note
//   (ExifMakerNoteIsBigEndian): then the whole structure is big-endian, 16-bit samples included;
// - insert == true: the stream holds a TIFF structure at its position; the image and its
//   directory are appended at the end in that structure's byte order and linked in as page
//   params.TIFF_IMAGEINDEX (the last page when the index is beyond the chain). Answers the
//   number of directories found plus one, or 0 with the abort flag set when the structure does
//   not start with "II" 42 or "MM" 42.
// `bitmap` may be null: then only the header, the EXIF tag set (EXIF_HASEXIF) or the plain
// description/resolution tags, and IFD0 are written (the EXIF block of a JPEG file).
// TIFF_COMPRESSION, TIFF_PHOTOMETINTEPRET, BITSPERSAMPLE and SAMPLESPERPIXEL are normalised to
// what the bitmap allows and stay so in `params`. Transparency is kept as an unassociated alpha
// sample where the data can hold one (8-bit RGB, every compression but JPEG); elsewhere the
// picture is laid over white. The embedded colour profile is the one that describes the data as
// written (IEProfileForWrittenPixels).
// Failures: a short stream write sets the abort flag; the image data stops at the next row and
// no further tag, directory or header is written (the placeholder header stays zero). JPEG and
// Deflate library errors propagate as exceptions.
int TIFFWriteStream(TIEStream& stream, bool insert, TIEBitmap* bitmap, TIOParamsVals& params,
    TProgressRec& progress);

// Where TIFFWriteImage puts the image: a new structure whose placeholder header is at `base`, or
// an existing one (header at `base`) into whose chain the directory is linked at `point`.
struct TIFFImageTarget {
    bool insertion = false;
    bool bigEndian = false; // the structure's byte order
    int64_t base = 0;
    TIFFInsertionPoint point;
};

// TIFFWriteStream once the target is known: writes the tags, the image (when `bitmap` is not
// null) and the directory at the end of the stream, then the header or the chain link. Answers
// the image count (0 when the abort flag was raised). The EXIF block's thumbnail directory
// uses it directly, its insertion point being IFD0's next field.
int TIFFWriteImage(TIEStream& stream, const TIFFImageTarget& target, const TIEBitmap* bitmap,
    TIOParamsVals& params, TProgressRec& progress);

} // namespace pelmora
