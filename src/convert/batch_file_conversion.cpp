#include "convert/batch_file_conversion.h"

#include "codecs/keep_existing_target.h"
#include "convert/file_times.h"
#include "convert/output_decisions.h"
#include "convert/output_depth.h"
#include "convert/output_metadata.h"
#include "convert/output_path_claims.h"
#include "core/pelmora_error.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_io.h"
#include "imaging/image_processor.h"
#include "metadata/embedded_previews.h"
#include "metadata/exif_orientation.h"

#include <chrono>
#include <filesystem>

namespace pelmora {

const char* const kApplicationTitle = "Pelmora v1.1 - RAW image file convert";
const char* const kNotPictureReason = "not a picture, skipped";

namespace {

// Bytes per pixel at the peak of a conversion. The 24-bit picture is held up to three times: as
// decoded, as rotated or corrected (the operations write into a copy), and as the writer's
// rows. A RAW development needs more before that, while the decoder holds the mosaic (up to
// 2 bytes a pixel), its 16-bit four-channel image (8) and the developed picture (3), plus slack
// for the interpolation's buffers. A 16-bit output holds every picture at twice the size.
constexpr uint64_t kWorkingBytesPerPixel = 3 * 3;
constexpr uint64_t kRawDevelopBytesPerPixel = 2 + 8 + 3 + 3;
constexpr uint64_t kDeepWorkingBytesPerPixel = 3 * 6;
constexpr uint64_t kDeepRawDevelopBytesPerPixel = 2 + 8 + 6 + 6;

bool writesSixteenBits(const BatchOptions& options)
{
    return options.format == BatchFormat::Tiff
        && WritesSixteenBits(options.tiffDepth, options.tiffCompressionIndex);
}

void setFormatOptions(TIOParamsVals& params, const BatchOptions& options)
{
    switch (options.format) {
    case BatchFormat::Jpeg:
        params.JPEG_COLORSPACE = options.jpegColour == BatchJpegColour::Rgb
            ? TIOJPEGColorspace::ioJPEG_RGB
            : TIOJPEGColorspace::ioJPEG_YCbCr;
        params.JPEG_SUBSAMPLING = options.jpegColour == BatchJpegColour::YCbCr444
            ? TIOJPEGSubsampling::ioJPEG_444
            : TIOJPEGSubsampling::ioJPEG_420;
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

// Far more attempts than runs that write into one folder at once.
constexpr int kMaxPlacementAttempts = 10000;

// Saves to the plan's target; when the plan found no file there, one that appears before the
// save ends (another run into the same folder) is kept and the output takes the next number.
void saveWhereFree(
    TImageIO& io, BatchFormat format, const BatchFilePlan& file, BatchFileResult& result)
{
    if (!file.keepExisting) {
        save(io, format, file.target.path);
        return;
    }
    KeepExistingTarget keeping(file.target.path, [&](int attempt) {
        return attempt > kMaxPlacementAttempts
            ? std::string()
            : OutputPathClaims::numbered(file.numberBase, file.number + attempt);
    });
    save(io, format, file.target.path);
    if (keeping.placedAt() != file.target.path)
        result.placedAt = keeping.placedAt();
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

// WebP and AVIF outputs hold upright pixels (most of their readers ignore an orientation tag).
// Turned here, before "EXIF 삭제" forgets the orientation and before a resize, whose width and
// height then mean the picture as it is shown.
bool storesUpright(BatchFormat format)
{
    return format == BatchFormat::WebP || format == BatchFormat::Avif;
}

bool turnsOrMirrors(int orientation)
{
    return orientation >= 2 && orientation <= 8;
}

// Rotation and corrections, in the dialog's order and under its conditions. A rotation turns
// the picture as it is shown, so a picture stored turned or mirrored is first made upright;
// without one, pixels and orientation tag stay as the source has them, except in the formats
// that store upright pixels.
void applyCorrections(TImageIO& io, TIEImageProcessor& proc, const BatchOptions& options)
{
    if (options.rotation != BatchRotation::Default || storesUpright(options.format))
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

// A JPEG source is written in its own mode (the reader records it); every other file in the
// run's, whatever the files before it were.
void loadSource(
    TImageIO& io, const BatchFilePlan& file, const BatchOptions& options, bool sixteenBits)
{
    TIOParamsVals& params = io.Params();
    params.JPEG_PROGRESSIVE = options.progressive;
    ApplyRawSettings(file.rawSettings, params, options.raw, options.rawWhiteBalance);
    RequestSourceDepth(io, sixteenBits);
    if (!io.LoadFromFile(file.source))
        throw PelmoraError(ErrorCode::CorruptData, io.LastError(), file.source);
    if (params.FILETYPE != ioJPEG)
        params.JPEG_PROGRESSIVE = options.progressive;
}

std::string faxNote(const TIEBitmap& picture, const BatchOptions& options)
{
    if (options.format != BatchFormat::Tiff || !isFaxCompressionIndex(options.tiffCompressionIndex)
        || picture.PixelFormat() == TIEPixelFormat::ie1g)
        return {};
    return std::string(tiffCompressionNames()[static_cast<size_t>(options.tiffCompressionIndex)])
        + " codes black-and-white pictures only; this colour picture was written uncompressed";
}

// The output is complete and in place by now; a date that cannot be set is worth a note, not
// the loss of the file.
std::string keepDate(const std::string& source, const std::string& output)
{
    try {
        copyFileTimes(source, output);
    } catch (const std::exception& e) {
        return std::string("the source's date was not kept: ") + e.what();
    }
    return {};
}

void addNote(std::string& notes, const std::string& note)
{
    if (note.empty())
        return;
    notes += notes.empty() ? note : "; " + note;
}

BatchFileResult convertUntimed(const BatchFilePlan& file, const BatchOptions& options,
    const std::function<void(int)>& progress, const std::atomic<bool>* stop)
{
    BatchFileResult result;
    if (!file.error.empty()) {
        result.message = reasonOnly(file.error, file.source);
        return result;
    }
    TImageIO io;
    const auto stopped = [&] { return stop != nullptr && stop->load(); };
    // Progress comes from this thread, so the abort flag is raised where the readers and
    // writers read it.
    const std::function<void(int)> report = [&](int percent) {
        if (stopped())
            io.SetAborting(true);
        if (progress)
            progress(percent);
    };
    io.SetOnProgress(report);
    const bool sixteenBits = writesSixteenBits(options);
    try {
        loadSource(io, file, options, sixteenBits);
    } catch (const std::exception& e) {
        result.status
            = stopped() ? BatchFileResult::Status::Stopped : BatchFileResult::Status::Unreadable;
        result.message
            = reasonOnly(io.LastError().empty() ? e.what() : io.LastError(), file.source);
        return result;
    }
    try {
        TIEImageProcessor proc(io.Bitmap());
        proc.AutoUndo = false;
        proc.SetOnProgress(report);
        SetWorkingDepth(io, sixteenBits);
        setFormatOptions(io.Params(), options);
        // The previews of a picture stored turned are stored turned too.
        const bool turned
            = storesUpright(options.format) && turnsOrMirrors(io.Params().EXIF_ORIENTATION);
        applyCorrections(io, proc, options);
        if (changesThePicture(options) || turned)
            IEDropEmbeddedPreviews(io.Params());
        applyOutputMetadata(io.Params(), options.stripExif,
            {options.copyright, options.author, options.title, options.subject, options.keywords,
                options.comment});
        if (!options.stripExif)
            applySidecarDecisions(io.Params(), file.source);
        if (stopped())
            throw PelmoraError(ErrorCode::Aborted, "the run was stopped");
        addNote(result.note, faxNote(io.Bitmap(), options));
        saveWhereFree(io, options.format, file, result);
    } catch (const std::exception& e) {
        result.status
            = stopped() ? BatchFileResult::Status::Stopped : BatchFileResult::Status::WriteFailed;
        result.message = reasonOnly(e.what(), file.source);
        result.note.clear();
        return result;
    }
    if (options.keepDates)
        addNote(result.note,
            keepDate(file.source, result.placedAt.empty() ? file.target.path : result.placedAt));
    result.status = BatchFileResult::Status::Written;
    return result;
}

} // namespace

BatchFileResult convertBatchFile(const BatchFilePlan& file, const BatchOptions& options,
    const std::function<void(int)>& progress, const std::atomic<bool>* stop)
{
    if (file.notPicture) {
        BatchFileResult passed;
        passed.status = BatchFileResult::Status::NotPicture;
        passed.message = kNotPictureReason;
        return passed;
    }
    if (!file.keepReason.empty() && file.error.empty()) {
        BatchFileResult kept;
        kept.status = BatchFileResult::Status::Kept;
        kept.message = file.keepReason;
        return kept;
    }
    const auto start = std::chrono::steady_clock::now();
    BatchFileResult result = convertUntimed(file, options, progress, stop);
    result.seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

uint64_t estimateBatchFileBytes(const std::string& source, const BatchOptions& options)
{
    TImageIO probe;
    if (!probe.ParamsFromFile(source))
        return 0;
    const TIOParamsVals& params = probe.Params();
    if (params.WIDTH <= 0 || params.HEIGHT <= 0)
        return 0;
    const uint64_t pixels = uint64_t(params.WIDTH) * uint64_t(params.HEIGHT);
    const bool raw = params.FILETYPE >= kIEPluginFileTypeBase;
    const bool deep = writesSixteenBits(options);
    const uint64_t working = deep ? kDeepWorkingBytesPerPixel : kWorkingBytesPerPixel;
    const uint64_t develop = deep ? kDeepRawDevelopBytesPerPixel : kRawDevelopBytesPerPixel;
    return pixels * std::max(working, raw ? develop : 0);
}

} // namespace pelmora
