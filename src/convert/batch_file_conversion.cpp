#include "convert/batch_file_conversion.h"

#include "convert/file_times.h"
#include "convert/output_depth.h"
#include "convert/output_metadata.h"
#include "core/pelmora_error.h"
#include "imaging/image_io.h"
#include "imaging/image_processor.h"
#include "metadata/embedded_previews.h"
#include "metadata/exif_orientation.h"

#include <chrono>
#include <filesystem>

namespace pelmora {

const char* const kApplicationTitle = "Pelmora v1.1 - RAW image file convert";

namespace {

void setFormatOptions(TIOParamsVals& params, const BatchOptions& options)
{
    switch (options.format) {
    case BatchFormat::Jpeg:
        params.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB;
        params.JPEG_QUALITY = options.quality;
        break;
    case BatchFormat::Tiff:
        applyTiffCompressionIndex(params, options.tiffCompressionIndex);
        applyTiffRgbData(params);
        break;
    case BatchFormat::WebP:
        params.WEBP_QUALITY = options.quality;
        break;
    case BatchFormat::Avif:
        params.AVIF_QUALITY = options.quality;
        break;
    }
    params.JPEG_OPTIMALHUFFMAN = options.optimizeHuffman;
}

void save(TImageIO& io, BatchFormat format, const std::string& path)
{
    switch (format) {
    case BatchFormat::Jpeg:
        io.SaveToFileJpeg(path);
        break;
    case BatchFormat::Tiff:
        io.SaveToFileTIFF(path);
        break;
    case BatchFormat::WebP:
        io.SaveToFileWebP(path);
        break;
    case BatchFormat::Avif:
        io.SaveToFileAVIF(path);
        break;
    }
}

// After the turn, so that width and height mean the output's; before the corrections, which
// then work on fewer pixels and sharpen at the size the picture is seen. The EXIF pixel
// dimensions follow when the source gave them.
void applyResize(TIEImageProcessor& proc, TIOParamsVals& params, const TIEResizeRule& rule,
    const TIEBitmap& bitmap)
{
    const TIESize size = IEResizeTarget(bitmap.Width(), bitmap.Height(), rule);
    if (size.width == bitmap.Width() && size.height == bitmap.Height())
        return;
    proc.Resample(size.width, size.height);
    if (params.EXIF_EXIFIMAGEWIDTH > 0 && params.EXIF_EXIFIMAGEHEIGHT > 0) {
        params.EXIF_EXIFIMAGEWIDTH = size.width;
        params.EXIF_EXIFIMAGEHEIGHT = size.height;
    }
}

bool changesThePicture(const BatchOptions& options)
{
    return options.rotation != BatchRotation::Default || options.autoWhiteBalance
        || options.resize.active() || options.grayScale || options.sharpen > 1
        || options.contrast != 0;
}

// Rotation and corrections, in the dialog's order and under its conditions. A rotation turns
// the picture as it is shown, so a picture stored turned or mirrored is first made upright;
// without one, pixels and orientation tag stay as the source has them.
void applyCorrections(TImageIO& io, TIEImageProcessor& proc, const BatchOptions& options)
{
    if (options.rotation != BatchRotation::Default)
        IEMakeUpright(io.Bitmap(), io.Params());
    if (options.rotation == BatchRotation::Left)
        proc.Rotate(90, true, TIEAntialiasMode::ierBicubic, -1);
    else if (options.rotation == BatchRotation::Right)
        proc.Rotate(-90, true, TIEAntialiasMode::ierBicubic, -1);
    if (options.resize.active())
        applyResize(proc, io.Params(), options.resize, io.Bitmap());
    if (options.autoWhiteBalance)
        proc.WhiteBalance_AutoWhite();
    if (options.grayScale)
        proc.ConvertToGray();
    if (options.sharpen > 1)
        proc.Sharpen(options.sharpen, 4);
    if (options.contrast != 0)
        proc.Contrast(options.contrast);
}

// The log line already names the source file; its path in front of the reason only repeats it
// (and would make the log depend on where the files are).
std::string reasonOnly(const std::string& message, const std::string& source)
{
    const std::string prefix = source + ": ";
    return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

void loadSource(TImageIO& io, const BatchFilePlan& file, bool sixteenBits)
{
    TIOParamsVals& params = io.Params();
    params.JPEG_PROGRESSIVE = file.progressive;
    ApplyRawSettings(file.rawSettings, params);
    RequestSourceDepth(io, sixteenBits);
    if (!io.LoadFromFile(file.source))
        throw PelmoraError(ErrorCode::CorruptData, io.LastError(), file.source);
    // A reader that keeps the mode of the file it read agrees with the plan; any other
    // reader leaves the carried mode, which the plan holds too.
    params.JPEG_PROGRESSIVE = file.progressive;
}

BatchFileResult convertUntimed(const BatchFilePlan& file, const BatchOptions& options,
    const std::string& tempPath, const std::function<void(int)>& progress)
{
    BatchFileResult result;
    TImageIO io;
    io.SetOnProgress(progress);
    const bool sixteenBits = options.format == BatchFormat::Tiff
        && WritesSixteenBits(options.tiffDepth, options.tiffCompressionIndex);
    try {
        loadSource(io, file, sixteenBits);
    } catch (const std::exception& e) {
        result.status = BatchFileResult::Status::Unreadable;
        result.message
            = reasonOnly(io.LastError().empty() ? e.what() : io.LastError(), file.source);
        return result;
    }
    try {
        TIEImageProcessor proc(io.Bitmap());
        proc.AutoUndo = false;
        proc.SetOnProgress(progress);
        SetWorkingDepth(io, sixteenBits);
        setFormatOptions(io.Params(), options);
        applyCorrections(io, proc, options);
        if (changesThePicture(options))
            IEDropEmbeddedPreviews(io.Params());
        applyOutputMetadata(io.Params(), options.stripExif,
            {options.copyright, options.author, options.title, options.subject, options.keywords,
                options.comment});
        save(io, options.format, tempPath);
        // Set on the temporary file, so the output never shows up with the wrong date.
        if (options.keepDates)
            copyFileTimes(file.source, tempPath);
    } catch (const std::exception& e) {
        // A step after the write (the file date) may fail with the file already there.
        std::error_code ignored;
        std::filesystem::remove(tempPath, ignored);
        result.status = BatchFileResult::Status::WriteFailed;
        result.message = reasonOnly(e.what(), file.source);
        return result;
    }
    result.status = BatchFileResult::Status::Written;
    result.tempPath = tempPath;
    return result;
}

} // namespace

BatchFileResult convertBatchFile(const BatchFilePlan& file, const BatchOptions& options,
    const std::string& tempPath, const std::function<void(int)>& progress)
{
    if (!file.keepReason.empty()) {
        BatchFileResult kept;
        kept.status = BatchFileResult::Status::Kept;
        kept.message = file.keepReason;
        return kept;
    }
    const auto start = std::chrono::steady_clock::now();
    BatchFileResult result = convertUntimed(file, options, tempPath, progress);
    result.seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

} // namespace pelmora
