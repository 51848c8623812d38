// libjpeg reports fatal errors through error_exit, which must not return. We leave through
// longjmp back into the function that armed it; those functions keep every object with a
// destructor in the session (created before setjmp), so nothing is skipped by the jump.
#include "imaging/jpeg_reader.h"

#include "codecs/colour_management.h"
#include "codecs/pixel_profile.h"
#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "core/pelmora_error.h"
#include "core/progress_rec.h"
#include "imaging/image_read_support.h"
#include "metadata/icc_profile.h"
#include "metadata/io_params_vals.h"
#include "metadata/jpeg_metadata_step.h"

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace pelmora {

namespace {

constexpr size_t kInputChunk = 64 * 1024;
// Ceiling in bytes given to libjpeg's memory manager; 2^30 still fits where long has 32 bits.
constexpr long kDecoderMemory = 1L << 30;

// `pub` must stay the first member: libjpeg only holds a pointer to it, and the handlers cast that
// pointer back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub {};
    std::jmp_buf jump {};
    char message[JMSG_LENGTH_MAX] {};
    int warnings = 0;
    int lastWarning = 0;
    // Kept apart from the warning count because readJpeg rejects a truncated file but accepts
    // other warnings.
    bool truncated = false;
};

// `pub` comes first here for the same cast, made from cinfo->src in the callbacks.
struct SourceManager {
    jpeg_source_mgr pub {};
    TIEStream* stream = nullptr;
    std::array<JOCTET, kInputChunk> buffer {};
};

// The text is formatted before the jump, into the session's error manager, where failure() picks
// it up afterwards.
[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings arrive with a negative level. They are counted for the record instead of being printed,
// and decoding goes on.
void onMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level >= 0)
        return; // trace messages
    ++err->warnings;
    err->lastWarning = cinfo->err->msg_code;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
        err->truncated = true;
}

// Nothing to prepare: bytes_in_buffer starts at 0, so libjpeg's first request for data calls
// fillInput.
void initSource(j_decompress_ptr)
{
}

// Always answers TRUE, so the decoder never suspends to wait for input. Exceptions stop here
// because they must not unwind through libjpeg's C frames.
boolean fillInput(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
    size_t got = 0;
    try {
        got = src->stream->Read(src->buffer.data(), src->buffer.size());
    } catch (...) {
        got = 0; // a failing stream reads as the end of the data
    }
    if (got == 0) {
        // The warning reaches onMessage, which marks the data as truncated. The made-up
        // end-of-image marker then lets the decoder finish instead of asking for input forever.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer.data();
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

// A skip may span several buffers: with 65536 bytes buffered, skipping 100000 uses them up,
// refills and skips the other 34464. Past the end of the stream each refill still supplies two
// bytes, so the loop ends.
void skipInput(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
    while (count > 0) {
        if (static_cast<size_t>(count) <= src->pub.bytes_in_buffer) {
            src->pub.next_input_byte += count;
            src->pub.bytes_in_buffer -= static_cast<size_t>(count);
            return;
        }
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        fillInput(cinfo);
    }
}

// Nothing to release; the stream belongs to the caller.
void termSource(j_decompress_ptr)
{
}

// Everything a decode owns; lives outside the functions that arm setjmp.
struct JpegSession {
    jpeg_decompress_struct cinfo {};
    ErrorManager err;
    SourceManager src;
    // Raised once jpeg_create_decompress has returned; the destructor releases the decoder only
    // then.
    bool created = false;
    std::vector<JpegSegment> segments;
    std::vector<uint8_t> cmykRow;
    std::unique_ptr<TIECmykToRgb> cmyk; // set for CMYK and YCCK data
    TIEBitmap picture;

    explicit JpegSession(TIEStream& stream)
    {
        src.stream = &stream;
        src.pub.init_source = initSource;
        src.pub.fill_input_buffer = fillInput;
        src.pub.skip_input_data = skipInput;
        src.pub.resync_to_restart = jpeg_resync_to_restart;
        src.pub.term_source = termSource;
    }
    // Not copyable, because cinfo holds pointers into this session's own `err` and `src`.
    JpegSession(const JpegSession&) = delete;
    JpegSession& operator=(const JpegSession&) = delete;
    ~JpegSession()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }

    std::string failure(const char* what) const { return std::string(what) + ": " + err.message; }
};

// Creates the decoder and parses up to the start of the picture data. The error handlers go in
// first, because creation itself can fail; `src` and the memory limit are set after creation,
// which clears the rest of the struct.
bool readHeader(JpegSession& s)
{
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = onError;
    s.err.pub.emit_message = onMessage;
    // This jump target is valid only until the function returns, so decodePixels arms its own.
    // Between the two, code may read cinfo's fields but must not make libjpeg calls that can fail.
    if (setjmp(s.err.jump))
        return false;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.mem->max_memory_to_use = kDecoderMemory;
    s.cinfo.src = &s.src.pub;
    // Markers are kept only if requested before jpeg_read_header. The limit 0xFFFF exceeds the
    // longest possible marker payload, so comments and APP0 to APP15 are saved whole.
    jpeg_save_markers(&s.cinfo, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&s.cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&s.cinfo, TRUE);
    return true;
}

// Copies the bytes, since the marker list lives in libjpeg's memory and goes away with the
// decoder.
void collectSegments(JpegSession& s)
{
    for (jpeg_saved_marker_ptr m = s.cinfo.marker_list; m != nullptr; m = m->next)
        s.segments.push_back({static_cast<uint8_t>(m->marker),
            std::vector<uint8_t>(m->data, m->data + m->data_length)});
}

JpegDensity density(const jpeg_decompress_struct& cinfo)
{
    return JpegDensity {cinfo.density_unit, cinfo.X_density, cinfo.Y_density};
}

// YCbCr and any space without a case of its own are recorded as YCbCr.
TIOJPEGColorspace recordColorspace(J_COLOR_SPACE space)
{
    switch (space) {
    case JCS_GRAYSCALE:
        return TIOJPEGColorspace::ioJPEG_GRAYLEV;
    case JCS_RGB:
        return TIOJPEGColorspace::ioJPEG_RGB;
    case JCS_CMYK:
        return TIOJPEGColorspace::ioJPEG_CMYK;
    case JCS_YCCK:
        return TIOJPEGColorspace::ioJPEG_YCbCrK;
    default:
        return TIOJPEGColorspace::ioJPEG_YCbCr;
    }
}

J_DCT_METHOD dctMethod(TIOJPEGDctMethod method)
{
    switch (method) {
    case TIOJPEGDctMethod::ioJPEG_IFAST:
        return JDCT_IFAST;
    case TIOJPEGDctMethod::ioJPEG_FLOAT:
        return JDCT_FLOAT;
    case TIOJPEGDctMethod::ioJPEG_ISLOW:
        break;
    }
    return JDCT_ISLOW;
}

// Decodes into s.picture. Answers false on a libjpeg error (message in s.err).
bool decodePixels(JpegSession& s, int denominator, TProgressRec& progress)
{
    // After a jump only `false` is returned and no local set since is read, so their indeterminate
    // values do not matter. C++ exceptions thrown below start outside libjpeg's calls, and the
    // session's destructor cleans up after them.
    if (setjmp(s.err.jump))
        return false;
    jpeg_decompress_struct& cinfo = s.cinfo;
    const bool cmyk = s.cmyk != nullptr;
    // libjpeg turns YCCK into CMYK but not into RGB, so ink data needs the extra conversion per
    // row. Everything else is delivered as blue, green, red, straight into the bitmap's rows.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);
    // The scale must be set before this call, and the output size is read after it, when it
    // reflects the scale.
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    s.picture.Allocate(width, height, TIEPixelFormat::ie24RGB);
    if (cmyk)
        s.cmykRow.resize(static_cast<size_t>(width) * 4);
    TIERowProgress rows(progress, height);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW row = cmyk ? s.cmykRow.data() : s.picture.ScanLine(y);
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk)
            s.cmyk->Convert(s.cmykRow.data(), s.picture.ScanLine(y), cinfo.output_width);
        // Thrown rather than answered as false, which would be reported as damaged data.
        if (!rows.row(y))
            throw PelmoraError(ErrorCode::Aborted, "reading was aborted");
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Any scale other than half, quarter or eighth decodes at full size here.
int requestedDenominator(TIOJPEGScale scale)
{
    switch (scale) {
    case TIOJPEGScale::ioJPEG_HALF:
        return 2;
    case TIOJPEGScale::ioJPEG_QUARTER:
        return 4;
    case TIOJPEGScale::ioJPEG_EIGHTH:
        return 8;
    default:
        return 1;
    }
}

// Finds the strongest reduction, up to 8, whose long side, rounded up, is still at least
// minLongSide. For 4000 pixels and a minimum of 500 the steps give 2000, 1000 and 500, so the
// answer is 8; a minimum of 600 stops at 4. A picture already smaller than the minimum gets 1.
int denominatorFor(int longSide, int minLongSide)
{
    int denominator = 1;
    while (denominator < 8 && (longSide + denominator * 2 - 1) / (denominator * 2) >= minLongSide)
        denominator *= 2;
    return denominator;
}

// Describes the file as stored. WIDTH, HEIGHT and JPEG_SCALE_USED are replaced after a decode,
// while the JPEG_ORIGINAL fields keep the full size.
void fillHeaderParams(const jpeg_decompress_struct& cinfo, TIOParamsVals& params)
{
    IESetReadGeometry(params, static_cast<int>(cinfo.image_width),
        static_cast<int>(cinfo.image_height), 8, cinfo.num_components);
    params.JPEG_ORIGINALWIDTH = static_cast<int>(cinfo.image_width);
    params.JPEG_ORIGINALHEIGHT = static_cast<int>(cinfo.image_height);
    params.JPEG_PROGRESSIVE = cinfo.progressive_mode != 0;
    params.JPEG_COLORSPACE = recordColorspace(cinfo.jpeg_color_space);
    params.JPEG_SCALE_USED = 1;
}

// denominator 0: as JPEG_SCALE asks; otherwise chosen for a thumbnail of minLongSide.
TIEReadResult readJpeg(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, TIEReadWhat what, int minLongSide)
{
    stream.Seek(0);
    JpegSession s(stream);
    if (!readHeader(s))
        return TIEReadResult::failure(s.failure("not a readable JPEG file"));
    collectSegments(s);
    // Tested on the header's claim, before a bitmap is allocated; a bad size leaves as an
    // exception.
    IECheckReadDimensions(s.cinfo.image_width, s.cinfo.image_height);
    fillHeaderParams(s.cinfo, params);
    const bool wantThumbnail = what == TIEReadWhat::Thumbnail || params.JPEG_GETEXIFTHUMBNAIL;
    if (what == TIEReadWhat::ParamsOnly || wantThumbnail) {
        // Runs without a picture, as none is decoded yet. If no usable preview turns up, control
        // falls through to a normal decode and the step runs again with the picture.
        applyJpegMetadataStep(s.segments, density(s.cinfo), params, nullptr, true);
        if (what == TIEReadWhat::ParamsOnly)
            return TIEReadResult::success();
        if (params.EXIF_Thumbnail != nullptr && !params.EXIF_Thumbnail->IsEmpty()) {
            // Copied, so the record keeps its own thumbnail; the geometry then describes the
            // preview, not the full picture.
            bitmap = *params.EXIF_Thumbnail;
            IESetReadGeometry(params, bitmap.Width(), bitmap.Height(), 8, 3);
            return TIEReadResult::success();
        }
    }
    // Has to come after jpeg_read_header, which sets the decoder's defaults, and before
    // decompression starts.
    s.cinfo.dct_method = dctMethod(params.JPEG_DCTMETHOD);
    if (minLongSide > 0) {
        // A thumbnail is resampled afterwards: the fast transform and plain upsampling do not
        // show, and save a good part of the decode.
        s.cinfo.dct_method = JDCT_IFAST;
        s.cinfo.do_fancy_upsampling = FALSE;
        s.cinfo.do_block_smoothing = FALSE;
    }
    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk) // Adobe writers store the inks inverted (0 = full ink)
        s.cmyk = std::make_unique<TIECmykToRgb>(
            IEICCFromJpegSegments(s.segments), s.cinfo.saw_Adobe_marker != 0);
    const int longSide = static_cast<int>(std::max(s.cinfo.image_width, s.cinfo.image_height));
    const int denominator = minLongSide > 0 ? denominatorFor(longSide, minLongSide)
                                            : requestedDenominator(params.JPEG_SCALE);
    if (!decodePixels(s, denominator, progress))
        return TIEReadResult::failure(s.failure("damaged JPEG data"));
    // libjpeg treats missing data as a mere warning and completes the picture with filler, so
    // decodePixels succeeds and the flag has to be tested separately. `bitmap` has not been
    // touched yet.
    if (s.err.truncated)
        return TIEReadResult::failure(
            "JPEG data ends before the picture is complete (truncated file)");
    params.JPEG_WARNINGTOT = s.err.warnings;
    params.JPEG_WARNINGCODE = s.err.lastWarning;
    params.JPEG_SCALE_USED = denominator;
    params.WIDTH = s.picture.Width();
    params.HEIGHT = s.picture.Height();
    // The step receives the picture itself and may change it, so its size is stored before the
    // call and read again afterwards.
    applyJpegMetadataStep(s.segments, density(s.cinfo), params, &s.picture, true);
    // The inks are already converted, so the file's ink profile no longer describes these pixels;
    // this follows the metadata step so that its result stands.
    if (cmyk)
        IESetPixelsSRGB(params);
    params.WIDTH = s.picture.Width();
    params.HEIGHT = s.picture.Height();
    // Moved only at the very end, so no failure above leaves a partial picture in `bitmap`.
    bitmap = std::move(s.picture);
    return TIEReadResult::success();
}

} // namespace

TIEReadResult IEReadJpeg(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, TIEReadWhat what)
{
    // The 0 makes readJpeg follow the JPEG_SCALE option instead of a minimum size.
    return readJpeg(stream, bitmap, params, progress, what, 0);
}

TIEReadResult IEReadJpegScaled(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, int minLongSide, bool useExifThumbnail)
{
    const TIEReadWhat what = useExifThumbnail ? TIEReadWhat::Thumbnail : TIEReadWhat::Image;
    // Raised to at least 1, because 0 would switch readJpeg to the JPEG_SCALE option. A request
    // for 0 or less therefore decodes at one eighth.
    return readJpeg(stream, bitmap, params, progress, what, std::max(1, minLongSide));
}

} // namespace pelmora
