#include "convert/batch_file_conversion.h"

#include "convert/output_metadata.h"
#include "core/pelmora_error.h"
#include "imaging/image_io.h"
#include "imaging/image_processor.h"

namespace pelmora {

const char* const kApplicationTitle = "Pelmora v1.1 - RAW image file convert";

namespace {

void setFormatOptions(TIOParamsVals& params, const BatchOptions& options)
{
    if (options.format == BatchFormat::Jpeg) {
        params.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB;
        params.JPEG_QUALITY = options.quality;
    } else {
        applyTiffCompressionIndex(params, options.tiffCompressionIndex);
        applyTiffRgbData(params);
    }
    params.JPEG_OPTIMALHUFFMAN = options.optimizeHuffman;
}

// Rotation and corrections, in the dialog's order and under its conditions.
void applyCorrections(TIEImageProcessor& proc, const BatchOptions& options)
{
    if (options.rotation == BatchRotation::Left)
        proc.Rotate(90, true, TIEAntialiasMode::ierBicubic, -1);
    else if (options.rotation == BatchRotation::Right)
        proc.Rotate(-90, true, TIEAntialiasMode::ierBicubic, -1);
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

void loadSource(TImageIO& io, const BatchFilePlan& file)
{
    TIOParamsVals& params = io.Params();
    params.JPEG_PROGRESSIVE = file.progressive;
    ApplyRawSettings(file.rawSettings, params);
    if (!io.LoadFromFile(file.source))
        throw PelmoraError(ErrorCode::CorruptData, io.LastError(), file.source);
    // A reader that keeps the mode of the file it read agrees with the plan; any other
    // reader leaves the carried mode, which the plan holds too.
    params.JPEG_PROGRESSIVE = file.progressive;
}

} // namespace

BatchFileResult convertBatchFile(const BatchFilePlan& file, const BatchOptions& options,
    const std::string& tempPath, const std::function<void(int)>& progress)
{
    BatchFileResult result;
    TImageIO io;
    io.SetOnProgress(progress);
    try {
        loadSource(io, file);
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
        proc.ConvertTo24Bit();
        io.Params().BITSPERSAMPLE = 8;
        io.Params().SAMPLESPERPIXEL = 3;
        setFormatOptions(io.Params(), options);
        applyCorrections(proc, options);
        applyOutputMetadata(io.Params(), options.stripExif,
            {options.copyright, options.author, options.title, options.subject, options.keywords,
                options.comment});
        if (options.format == BatchFormat::Jpeg)
            io.SaveToFileJpeg(tempPath);
        else
            io.SaveToFileTIFF(tempPath);
    } catch (const std::exception& e) {
        result.status = BatchFileResult::Status::WriteFailed;
        result.message = reasonOnly(e.what(), file.source);
        return result;
    }
    result.status = BatchFileResult::Status::Written;
    result.tempPath = tempPath;
    return result;
}

} // namespace pelmora
