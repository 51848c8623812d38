/*
 * Turns a file name or an open stream into a filled bitmap and record. IELoadFile picks the format
 * and opens the file, then passes both to IELoadWithFormat, which clears old metadata, runs the
 * reader and turns its exceptions into failure results. Orientation is settled only after the
 * reader has succeeded, because it depends on the metadata just read.
 */
#include "imaging/image_loader.h"

#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "core/pelmora_error.h"
#include "core/progress_rec.h"
#include "metadata/exif_orientation.h"
#include "metadata/io_params_vals.h"

#include <new>

namespace pelmora {

namespace {

// The readers that turn a picture by its EXIF orientation when asked to.
bool readerTurnsUpright(const TIEFileFormatInfo& format, const TIOParamsVals& params)
{
    // Each format has its own option, so a JPEG is not turned because the TIFF option is on.
    return (format.FileType == ioJPEG && params.JPEG_ENABLEADJUSTORIENTATION)
        || (format.FileType == ioTIFF && params.TIFF_ENABLEADJUSTORIENTATION);
}

} // namespace

TIEReadResult IELoadWithFormat(const TIEFileFormatInfo& format, TIEStream& stream,
    TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress, TIEReadWhat what)
{
    if (!format.HasReader())
        return TIEReadResult::failure(format.FullName + " files cannot be read");
    // Cleared before the reader runs, so a file without a palette or profile does not inherit the
    // last one's.
    params.ResetInfo();
    params.ColorMap.clear();
    // The profiles belong to the picture this load replaces, whatever ResetInfo keeps.
    params.InputICC.reset();
    params.OutputICC.reset();
    TIEReadResult result;
    try {
        // Inside the try, so a stream that cannot seek also ends as a failure result.
        stream.Seek(0);
        result = format.ReadFunction(stream, bitmap, params, progress, what);
    } catch (const PelmoraError& e) {
        result = TIEReadResult::failure(e.reason());
    } catch (const std::bad_alloc&) {
        result = TIEReadResult::failure("not enough memory to read the image");
    } catch (const std::exception& e) {
        result = TIEReadResult::failure(e.what());
    }
    // Catches a reader that answers success with an empty bitmap; a parameters-only read is exempt
    // because it fills none.
    if (result.ok && what != TIEReadWhat::ParamsOnly && bitmap.IsEmpty())
        result = TIEReadResult::failure("the reader produced no picture");
    if (!result.ok) {
        if (what != TIEReadWhat::ParamsOnly)
            bitmap.FreeImage();
        if (result.message.empty())
            result.message = "the file could not be read";
        return result;
    }
    // Set after the reader, so the registered code wins over whatever the reader stored. The
    // orientation is then adopted for parameter and thumbnail reads too, but only a full image is
    // turned.
    params.FILETYPE = format.FileType;
    // Plug-in pictures come upright and say so.
    if (!format.IsPlugin && IEAdoptXmpOrientation(params) && what == TIEReadWhat::Image
        && readerTurnsUpright(format, params))
        IEAdjustEXIFOrientation(bitmap, params.EXIF_ORIENTATION);
    return result;
}

TIEReadResult IELoadFile(const std::string& path, TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, TIEReadWhat what)
{
    TIEReadResult result;
    const TIEFileFormatPtr format = IEFileFormatReaderFor(path);
    if (format == nullptr) {
        result = TIEReadResult::failure("no reader is registered for files named like this");
    } else {
        try {
            TIEFileStream stream(path, FileMode::Read);
            // Said plainly here; every reader would only say that its format is not there.
            if (stream.Size() == 0)
                result = TIEReadResult::failure("the file is empty");
            else
                result = IELoadWithFormat(*format, stream, bitmap, params, progress, what);
        } catch (const PelmoraError& e) {
            result = TIEReadResult::failure(e.reason());
        }
    }
    // A missing reader, an unopened file and an empty one never reach IELoadWithFormat, so the
    // bitmap is emptied here as well.
    if (!result.ok) {
        if (what != TIEReadWhat::ParamsOnly)
            bitmap.FreeImage();
        // Gives, for example, "a.jpg: the file is empty".
        result.message = path + ": " + result.message;
        return result;
    }
    params.FILENAME = path;
    return result;
}

} // namespace pelmora
