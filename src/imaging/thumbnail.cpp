/*
 * Makes a small picture from an image file. The format is looked up from the path, the file is
 * read into a local bitmap, at reduced size or from an embedded preview where that is possible,
 * and the bitmap is then fitted to the limit and moved to the caller. A bad size, an unknown
 * format, a reader's PelmoraError and a lack of memory end as a failed result whose message starts
 * with the path, and the caller's bitmap is then left untouched.
 */
#include "imaging/thumbnail.h"

#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "core/pelmora_error.h"
#include "core/progress_rec.h"
#include "core/resample.h"
#include "imaging/image_loader.h"
#include "imaging/jpeg_reader.h"
#include "metadata/io_params_vals.h"

#include <algorithm>

namespace pelmora {

namespace {

void fitInto(TIEBitmap& bitmap, int maxSide)
{
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    if (std::max(w, h) > maxSide) {
        const double scale = static_cast<double>(maxSide) / std::max(w, h);
        // Adding 0.5 rounds to the nearest pixel, and the clamp keeps a thin picture from losing a
        // side: 5000x10 at 200 has scale 0.04, so the height of 0.4 rounds to 0 and is raised to
        // 1.
        const int tw = std::clamp(static_cast<int>(w * scale + 0.5), 1, maxSide);
        const int th = std::clamp(static_cast<int>(h * scale + 0.5), 1, maxSide);
        bitmap = ResampleTriangle(bitmap, tw, th);
    } else if (bitmap.PixelFormat() != TIEPixelFormat::ie24RGB) {
        bitmap.ConvertTo24Bit();
    }
}

TIEReadResult readSmall(const TIEFileFormatInfo& format, const std::string& path, int maxSide,
    TIEBitmap& out, bool embedded, const std::function<void(TIOParamsVals&)>& prepare)
{
    TIEFileStream stream(path, FileMode::Read);
    TIOParamsVals params;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    // Thumbnails show the picture the way it was taken, whatever way the camera stored it.
    // (Embedded thumbnails are turned when they are read; plug-in pictures come upright.)
    params.JPEG_ENABLEADJUSTORIENTATION = true;
    params.TIFF_ENABLEADJUSTORIENTATION = true;
    // Runs after the defaults above, so the caller's hook can override them, the orientation flags
    // included.
    if (prepare)
        prepare(params);
    // A plug-in that handles JPEG takes the general way below; the scaled decode serves the
    // built-in format only.
    if (format.FileType == ioJPEG && !format.IsPlugin) {
        params.ResetInfo();
        try {
            return IEReadJpegScaled(stream, out, params, progress, maxSide, embedded);
        } catch (const PelmoraError& e) {
            return TIEReadResult::failure(e.reason());
        }
    }
    return IELoadWithFormat(format, stream, out, params, progress,
        embedded ? TIEReadWhat::Thumbnail : TIEReadWhat::Image);
}

} // namespace

TIEReadResult IEMakeThumbnail(const std::string& path, int maxSide, TIEBitmap& thumbnail,
    bool useEmbedded, const std::function<void(TIOParamsVals&)>& prepare)
{
    TIEReadResult result;
    const TIEFileFormatPtr format = IEFileFormatReaderFor(path);
    if (maxSide < 1) {
        result = TIEReadResult::failure("thumbnail size must be at least 1 pixel");
    } else if (format == nullptr) {
        result = TIEReadResult::failure("no reader is registered for files named like this");
    } else {
        try {
            TIEBitmap picture;
            result = readSmall(*format, path, maxSide, picture,
                useEmbedded && maxSide <= kIEEmbeddedThumbnailLimit, prepare);
            if (result.ok && picture.IsEmpty())
                result = TIEReadResult::failure("the reader produced no picture");
            if (result.ok) {
                fitInto(picture, maxSide);
                thumbnail = std::move(picture);
            }
        } catch (const PelmoraError& e) {
            result = TIEReadResult::failure(e.reason());
        } catch (const std::bad_alloc&) {
            result = TIEReadResult::failure("not enough memory to read the image");
        }
    }
    if (!result.ok)
        result.message = path + ": " + result.message;
    return result;
}

} // namespace pelmora
