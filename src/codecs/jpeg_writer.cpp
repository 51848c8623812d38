/*
 * Compresses a bitmap to a JPEG stream, or to a file by wrapping that stream writer in a
 * replace-on-success save. The bitmap is first brought to opaque 24-bit form, then a configured
 * compression object takes either the parallel or the one-pass route, with the saved markers
 * placed between the library's header and the image data. The abort flag in the progress record
 * links the parts: stream writes and callers raise it, and the row loop polls it.
 */
#include "codecs/jpeg_writer.h"

#include "codecs/cmyk_conversion.h"
#include "codecs/file_level_save.h"
#include "codecs/jpeg_error_manager.h"
#include "codecs/jpeg_parallel_compress.h"
#include "codecs/jpeg_saved_markers.h"
#include "codecs/jpeg_settings.h"
#include "codecs/jpeg_stream_destination.h"
#include "core/bitmap_alpha.h"
#include "core/parallel_tasks.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace pelmora {

namespace {

// One compression object with its error hooks and destination; destroyed on every path,
// which frees all the library allocated.
class JpegCompression {
public:
    JpegCompression(TIEStream& stream, TProgressRec& progress)
    {
        // The error manager has to be in place before the create call, which may already report an
        // error through it.
        m_cinfo.err = InitJpegErrorManager(m_errors, progress);
        try {
            jpeg_create_compress(&m_cinfo);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the partly
            // built state is released here.
            jpeg_destroy_compress(&m_cinfo);
            throw;
        }
        // Creating the object clears the struct apart from its error manager and client data, so
        // the destination can only be attached afterwards.
        AttachJpegStreamDestination(m_cinfo, m_destination, stream, progress);
    }
    ~JpegCompression() { jpeg_destroy_compress(&m_cinfo); }
    JpegCompression(const JpegCompression&) = delete;
    JpegCompression& operator=(const JpegCompression&) = delete;

    jpeg_compress_struct& cinfo() { return m_cinfo; }

private:
    JpegErrorManager m_errors;
    JpegStreamDestination m_destination;
    jpeg_compress_struct m_cinfo {};
};

// After the library's own header markers: the saved ones in code order, the EXIF block
// leading the APP1 group. APP14 is the library's to write.
void writeSavedMarkers(jpeg_compress_struct& cinfo, TIEMarkerList& markers)
{
    constexpr uint8_t kApp14 = 0xEE;
    markers.Sort();
    for (int i = 0; i < markers.GetCount(); ++i) {
        const uint8_t type = markers.GetMarkerType(i);
        if (type == kApp14)
            continue;
        // The library accepts markers only between the start of compression and the first
        // scanline.
        jpeg_write_marker(&cinfo, type, markers.GetMarkerData(i),
            static_cast<unsigned int>(markers.GetMarkerLength(i)));
    }
}

void feedRows(jpeg_compress_struct& cinfo, const TIEBitmap& bitmap, TProgressRec& progress)
{
    const bool cmyk = cinfo.in_color_space == JCS_CMYK;
    const size_t width = static_cast<size_t>(bitmap.Width());
    // Stays empty for the BGR input, where rows are passed without a copy.
    std::vector<uint8_t> cmykRow(cmyk ? width * 4 : 0);
    // For 200 rows this is 0.5, so after row 101 the product 50.5 is reported as 50.
    const double percentPerRow = 100.0 / bitmap.Height();
    JDIMENSION rows = 0;
    // The library advances next_scanline itself, so it serves as the row index too.
    while (cinfo.next_scanline < cinfo.image_height && !progress.aborted()) {
        // The library only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.ScanLine(static_cast<int>(cinfo.next_scanline)));
        if (cmyk) {
            ConvertBGRToInvertedCMYK(row, cmykRow.data(), width);
            row = cmykRow.data();
        }
        rows += jpeg_write_scanlines(&cinfo, &row, 1);
        progress.report(static_cast<int>(rows * percentPerRow));
    }
}

// The one-pass path stays for small pictures, where threads cost more than they save, and for
// the settings only the library itself codes.
bool useParallel(
    const jpeg_compress_struct& cinfo, const TIEBitmap& bitmap, const JpegEncodeOptions& options)
{
    // Settings the parallel coder does not take go one-pass even when the caller asked for
    // Parallel.
    if (options.mode == JpegEncodeOptions::Mode::OnePass || !JpegParallelCompressionApplies(cinfo))
        return false;
    if (options.mode == JpegEncodeOptions::Mode::Parallel)
        return true;
    constexpr int64_t kParallelFromPixels = int64_t(1) << 20;
    // The threshold is 1048576 pixels: 1024 x 1024 goes parallel, 1000 x 1000 does not. Widening
    // before the multiplication keeps large products from overflowing int.
    return int64_t(bitmap.Width()) * bitmap.Height() >= kParallelFromPixels;
}

void compress(TIEStream& stream, const TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, const JpegEncodeOptions& options)
{
    JpegCompression compression(stream, progress);
    jpeg_compress_struct& cinfo = compression.cinfo();
    ConfigureJpegCompression(cinfo, bitmap.Width(), bitmap.Height(), params);
    if (useParallel(cinfo, bitmap, options)) {
        JpegParallelOptions parallel;
        parallel.threads = options.threads != 0 ? options.threads : DefaultParallelism();
        if (options.minStripPixels > 0)
            parallel.minStripPixels = options.minStripPixels;
        // The markers are passed as a callback because their place is after the header, which has
        // not been started at this point.
        CompressJpegInParallel(cinfo, bitmap, params, parallel, progress,
            [&] { writeSavedMarkers(cinfo, params.JPEG_SavedMarkers); });
        return;
    }
    jpeg_start_compress(&cinfo, TRUE);
    writeSavedMarkers(cinfo, params.JPEG_SavedMarkers);
    feedRows(cinfo, bitmap, progress);
    // Finishing with rows missing is an error to the library, so an aborted save skips it and
    // leaves the cleanup to the destructor.
    if (!progress.aborted())
        jpeg_finish_compress(&cinfo);
}

} // namespace

void WriteJPegStream(
    TIEStream& stream, const TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress)
{
    WriteJPegStream(stream, bitmap, params, progress, JpegEncodeOptions {});
}

void WriteJPegStream(TIEStream& stream, const TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, const JpegEncodeOptions& options)
{
    bool localFlag = false;
    // Working on a copy lets a missing flag be replaced without leaving the caller's record
    // pointing at a local variable. A flag the caller did supply is shared through the pointer, so
    // an abort raised here reaches the caller.
    TProgressRec local = progress;
    if (local.Aborting == nullptr)
        local.Aborting = &localFlag;
    if (bitmap.IsEmpty()) {
        local.abort();
        return;
    }
    std::optional<TIEBitmap> copy;
    const TIEBitmap* source = &bitmap;
    const bool translucent = IEHasTranslucentAlpha(bitmap);
    if (bitmap.PixelFormat() != TIEPixelFormat::ie24RGB || translucent) {
        // JPEG holds no transparency: what lies under transparent pixels must not show.
        copy.emplace(bitmap);
        // The blend needs the alpha values, so it comes before the channel is removed.
        if (translucent)
            IECompositeAlpha(*copy, CreateRGB(255, 255, 255));
        copy->RemoveAlphaChannel();
        copy->ConvertTo24Bit();
        source = &*copy;
    }
    try {
        compress(stream, *source, params, local, options);
    } catch (const JpegTooFewScanlines&) {
        // The abort flag is set; finishing an incomplete image only stops the save.
    }
}

void SaveToFileJpeg(
    const std::string& path, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress)
{
    constexpr int kJpegFileType = 3;
    const TIEPixelFormat format = bitmap.PixelFormat();
    // A 1-bit bitmap keeps its format here; the stream writer compresses it from a temporary
    // 24-bit copy.
    if (format != TIEPixelFormat::ie24RGB && format != TIEPixelFormat::ie1g && !bitmap.IsEmpty())
        bitmap.ConvertTo24Bit();
    SaveThroughReplaceFile(path, bitmap, progress, [&](TIEStream& stream, TProgressRec& rec) {
        // The rebuild has to precede the write, which emits whatever the marker list then holds.
        RebuildJpegMetadataMarkers(params, bitmap.Width(), bitmap.Height());
        WriteJPegStream(stream, bitmap, params, rec);
    });
    // Reached only if the save did not throw, so a failed one leaves both fields as they were.
    params.FILENAME = path;
    params.FILETYPE = kJpegFileType;
}

} // namespace pelmora
