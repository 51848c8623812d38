#include "codecs/jpeg_writer.h"

#include "codecs/cmyk_conversion.h"
#include "codecs/file_level_save.h"
#include "codecs/jpeg_error_manager.h"
#include "codecs/jpeg_saved_markers.h"
#include "codecs/jpeg_stream_destination.h"
#include "core/bitmap_alpha.h"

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
        m_cinfo.err = InitJpegErrorManager(m_errors, progress);
        try {
            jpeg_create_compress(&m_cinfo);
        } catch (...) {
            jpeg_destroy_compress(&m_cinfo);
            throw;
        }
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

struct ColourSetup {
    J_COLOR_SPACE input;
    int components;
    J_COLOR_SPACE output;
};

// The bitmap's B,G,R rows go to the library as they are (its BGR input layout); only the
// CMYK outputs need a converted row.
ColourSetup colourSetup(TIOJPEGColorspace space)
{
    switch (space) {
    case TIOJPEGColorspace::ioJPEG_GRAYLEV:
        return {JCS_EXT_BGR, 3, JCS_GRAYSCALE};
    case TIOJPEGColorspace::ioJPEG_YCbCr:
        return {JCS_EXT_BGR, 3, JCS_YCbCr};
    case TIOJPEGColorspace::ioJPEG_CMYK:
        return {JCS_CMYK, 4, JCS_CMYK};
    case TIOJPEGColorspace::ioJPEG_YCbCrK:
        return {JCS_CMYK, 4, JCS_YCCK};
    case TIOJPEGColorspace::ioJPEG_RGB:
        break;
    }
    return {JCS_EXT_BGR, 3, JCS_RGB};
}

UINT16 density(int dpi, int fallback)
{
    return static_cast<UINT16>(dpi != 0 ? dpi : fallback);
}

void setDctMethod(jpeg_compress_struct& cinfo, TIOJPEGDctMethod method)
{
    switch (method) {
    case TIOJPEGDctMethod::ioJPEG_ISLOW:
        cinfo.dct_method = JDCT_ISLOW;
        break;
    case TIOJPEGDctMethod::ioJPEG_IFAST:
        cinfo.dct_method = JDCT_IFAST;
        break;
    case TIOJPEGDctMethod::ioJPEG_FLOAT:
        cinfo.dct_method = JDCT_FLOAT;
        break;
    }
}

// The library settings, in the order that decides which header markers it writes.
void setUp(jpeg_compress_struct& cinfo, const TIEBitmap& bitmap, const TIOParamsVals& params)
{
    const ColourSetup colour = colourSetup(params.JPEG_COLORSPACE);
    cinfo.image_width = static_cast<JDIMENSION>(bitmap.Width());
    cinfo.image_height = static_cast<JDIMENSION>(bitmap.Height());
    cinfo.input_components = colour.components;
    cinfo.in_color_space = colour.input;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, colour.output);
    cinfo.density_unit = 1;
    cinfo.X_density = density(params.DPIX, gDefaultDPIX);
    cinfo.Y_density = density(params.DPIY, gDefaultDPIY);
    setDctMethod(cinfo, params.JPEG_DCTMETHOD);
    if (params.JPEG_OPTIMALHUFFMAN)
        cinfo.optimize_coding = TRUE;
    cinfo.smoothing_factor = std::clamp(params.JPEG_SMOOTH, 0, 100);
    jpeg_set_quality(&cinfo, params.JPEG_QUALITY, TRUE);
    if (params.JPEG_COLORSPACE == TIOJPEGColorspace::ioJPEG_CMYK)
        cinfo.write_JFIF_header = TRUE;
    if (params.JPEG_PROGRESSIVE)
        jpeg_simple_progression(&cinfo);
}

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
        jpeg_write_marker(&cinfo, type, markers.GetMarkerData(i),
            static_cast<unsigned int>(markers.GetMarkerLength(i)));
    }
}

void feedRows(jpeg_compress_struct& cinfo, const TIEBitmap& bitmap, TProgressRec& progress)
{
    const bool cmyk = cinfo.in_color_space == JCS_CMYK;
    const size_t width = static_cast<size_t>(bitmap.Width());
    std::vector<uint8_t> cmykRow(cmyk ? width * 4 : 0);
    const double percentPerRow = 100.0 / bitmap.Height();
    JDIMENSION rows = 0;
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

void compress(
    TIEStream& stream, const TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress)
{
    JpegCompression compression(stream, progress);
    jpeg_compress_struct& cinfo = compression.cinfo();
    setUp(cinfo, bitmap, params);
    jpeg_start_compress(&cinfo, TRUE);
    writeSavedMarkers(cinfo, params.JPEG_SavedMarkers);
    feedRows(cinfo, bitmap, progress);
    if (!progress.aborted())
        jpeg_finish_compress(&cinfo);
}

} // namespace

void WriteJPegStream(
    TIEStream& stream, const TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress)
{
    bool localFlag = false;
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
        if (translucent)
            IECompositeAlpha(*copy, CreateRGB(255, 255, 255));
        copy->RemoveAlphaChannel();
        copy->ConvertTo24Bit();
        source = &*copy;
    }
    try {
        compress(stream, *source, params, local);
    } catch (const JpegTooFewScanlines&) {
        // The abort flag is set; finishing an incomplete image only stops the save.
    }
}

void SaveToFileJpeg(
    const std::string& path, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress)
{
    constexpr int kJpegFileType = 3;
    const TIEPixelFormat format = bitmap.PixelFormat();
    if (format != TIEPixelFormat::ie24RGB && format != TIEPixelFormat::ie1g && !bitmap.IsEmpty())
        bitmap.ConvertTo24Bit();
    SaveThroughReplaceFile(path, bitmap, progress, [&](TIEStream& stream, TProgressRec& rec) {
        RebuildJpegMetadataMarkers(params, bitmap.Width(), bitmap.Height());
        WriteJPegStream(stream, bitmap, params, rec);
    });
    params.FILENAME = path;
    params.FILETYPE = kJpegFileType;
}

} // namespace pelmora
