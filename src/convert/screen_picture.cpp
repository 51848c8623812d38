/*
 * Loads a picture for full-screen viewing by a quick route where its format offers one.
 * LoadScreenPicture looks up the format from the path, load opens the file and picks the route,
 * and refusals and caught exceptions both end as one failed result. The stream, record and
 * progress are local to each call.
 */
#include "convert/screen_picture.h"

#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "core/pelmora_error.h"
#include "core/progress_rec.h"
#include "imaging/image_loader.h"
#include "imaging/jpeg_reader.h"
#include "metadata/io_params_vals.h"
#include "rawplugin/preview_size_request.h"

namespace pelmora {

namespace {

TIEReadResult load(
    const TIEFileFormatInfo& format, const std::string& path, int leastLongSide, TIEBitmap& out)
{
    TIEFileStream stream(path, FileMode::Read);
    TIOParamsVals params;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    params.JPEG_ENABLEADJUSTORIENTATION = true;
    params.TIFF_ENABLEADJUSTORIENTATION = true;
    if (format.IsPlugin) {
        // The preview when the file has one; the half size only matters when it has none.
        params.SetRAW_GetExifThumbnail(true);
        params.RAW_HALFSIZE = true;
        const IEPreviewSizeRequest size(leastLongSide);
        return IELoadWithFormat(format, stream, out, params, progress, TIEReadWhat::Image);
    }
    // A least side of 0 asks for every pixel, so it skips the scaled read and takes the general
    // one below.
    if (format.FileType == ioJPEG && leastLongSide > 0) {
        params.ResetInfo();
        return IEReadJpegScaled(stream, out, params, progress, leastLongSide, false);
    }
    return IELoadWithFormat(format, stream, out, params, progress, TIEReadWhat::Image);
}

} // namespace

TIEReadResult LoadScreenPicture(const std::string& path, int leastLongSide, TIEBitmap& picture)
{
    TIEReadResult result;
    const TIEFileFormatPtr format = IEFileFormatReaderFor(path);
    if (format == nullptr) {
        result = TIEReadResult::failure("no reader is registered for files named like this");
    } else {
        try {
            result = load(*format, path, leastLongSide, picture);
            // A reader may report success and still leave no pixels; the caller is told of a
            // failure instead.
            if (result.ok && picture.IsEmpty())
                result = TIEReadResult::failure("the reader produced no picture");
        } catch (const PelmoraError& e) {
            result = TIEReadResult::failure(e.reason());
        } catch (const std::bad_alloc&) {
            result = TIEReadResult::failure("not enough memory to read the image");
        }
    }
    // Failures returned by a reader and those caught above both pass here, so that no partly
    // decoded picture is left with the caller.
    if (!result.ok) {
        picture.FreeImage();
        result.message = path + ": " + result.message;
    }
    return result;
}

} // namespace pelmora
