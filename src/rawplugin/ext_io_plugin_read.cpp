/*
 * Drives a plug-in through its C entry points to read or test an image held in a host stream. A
 * call gathers the stream, its start position and size and the parameter record in a
 * CallbackContext, takes the format's lock if it needs one, and opens a handle; the plug-in then
 * pulls bytes and settings through the callbacks. Pixels come back either directly in the host
 * bitmap, through an allocate callback, or as rows that are converted afterwards. Callbacks must
 * be connected before ExecuteRead or ExecuteTry, and results must be fetched before the handle
 * closes.
 */
#include "rawplugin/ext_io_plugin_read.h"

#include "codecs/pixel_profile.h"
#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "core/progress_rec.h"
#include "metadata/ciff_reader.h"
#include "metadata/cr3_metadata.h"
#include "metadata/exif_search.h"
#include "metadata/io_params_vals.h"
#include "rawplugin/preview_size_request.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace pelmora {

// The EXIF reader's TIFF entry point. Declared here because its header's name is also used by
// the EXIF writer's, and which one an include finds depends on the include order.
bool IELoadEXIFFromTIFF(TIEStream& stream, TIOParamsVals& target);

namespace {

// What the callbacks reach: the file (positions count from `base`) and the record.
struct CallbackContext {
    // The pointers are borrowed, and the context itself lives on the stack of IEExtPluginRead or
    // IEExtPluginTry, both of which close the plug-in handle before it goes away.
    TIEStream* stream = nullptr;
    int64_t base = 0;
    // Bytes from `base` to the end of the stream, or 0 when `base` lies beyond the end.
    int64_t size = 0;
    TIOParamsVals* params = nullptr;
    // Stays null during IEExtPluginTry, which is why cbProgress tests it.
    TProgressRec* progress = nullptr;
};

CallbackContext& contextOf(void* context)
{
    return *static_cast<CallbackContext*>(context);
}

// The callbacks are called from the plug-in's C frames: nothing may escape them.
void cbProgress(int32_t percent, void* context)
{
    try {
        if (auto* progress = contextOf(context).progress)
            progress->report(std::clamp(percent, 0, 100));
    } catch (...) {
    }
}

int32_t cbRead(void* buffer, int32_t count, void* context)
{
    // A negative count would become a huge size_t in the cast below, so it is answered like the
    // end of the data.
    if (buffer == nullptr || count <= 0)
        return 0;
    try {
        const size_t got = contextOf(context).stream->Read(buffer, static_cast<size_t>(count));
        return static_cast<int32_t>(std::min<size_t>(got, static_cast<size_t>(count)));
    } catch (...) {
        // The ABI's read callback has no error value, so a stream exception looks to the plug-in
        // like the end of the file.
        return 0;
    }
}

int32_t cbWrite(const void*, int32_t, void*)
{
    return 0;
} // reading only

int64_t cbSeek(int64_t position, void* context)
{
    try {
        auto& c = contextOf(context);
        // Keeps the plug-in inside its own part of the stream. With base 100 and size 50, a
        // request for 80 is clamped to 50, seeks to absolute position 150 and answers 50.
        const int64_t target = std::clamp<int64_t>(position, 0, c.size);
        return c.stream->Seek(c.base + target) - c.base;
    } catch (...) {
        // Clamped targets start at 0, so -1 stands out as a failure.
        return -1;
    }
}

int64_t cbTell(void* context)
{
    try {
        auto& c = contextOf(context);
        return c.stream->Position() - c.base;
    } catch (...) {
        return -1;
    }
}

int64_t cbSize(void* context)
{
    // A plain field read that cannot throw, so it needs no try block.
    return contextOf(context).size;
}

int32_t cbGetParameter(const char* name, char* destination, int32_t capacity, void* context)
{
    try {
        if (name == nullptr)
            return 0;
        // The request is thread-local, so it is found when the plug-in calls back on the thread
        // that made it. It overrides the record for this one key; other names, and this key when
        // no request is alive, go to the record.
        const std::optional<int> previewSide = IEPreviewSizeRequest::current();
        const std::string text = previewSide && std::strcmp(name, kIEPreviewLeastSideKey) == 0
            ? std::to_string(*previewSide)
            : contextOf(context).params->GetProperty(name);
        if (destination != nullptr && capacity > 0) {
            // One byte is kept for the terminator, while the answer below is the full length, so
            // the plug-in can detect truncation. For "12345" and capacity 4 it gets "123" and the
            // answer 5.
            const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
            std::memcpy(destination, text.data(), n);
            destination[n] = '\0';
        }
        return static_cast<int32_t>(
            std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max()));
    } catch (...) {
        // Leaves a valid empty string, so that the plug-in does not read a buffer nobody filled.
        if (destination != nullptr && capacity > 0)
            destination[0] = '\0';
        return 0;
    }
}

void cbSetParameter(const char* name, const char* value, void* context)
{
    try {
        if (name != nullptr && value != nullptr)
            contextOf(context).params->SetProperty(name, value);
    } catch (...) {
    }
}

// Lets the plug-in develop straight into the bitmap (`context`), as 24-bit B, G, R rows or
// 48-bit R, G, B rows.
uint8_t* allocateFor(
    TIEPixelFormat format, int32_t width, int32_t height, int32_t* stride, void* context)
{
    try {
        // Checked before the bitmap is touched. Null declines the direct route, and by the ABI the
        // plug-in then hands over rows instead.
        if (stride == nullptr || width <= 0 || height <= 0 || width > TIEBitmap::kMaxDimension
            || height > TIEBitmap::kMaxDimension)
            return nullptr;
        auto& bitmap = *static_cast<TIEBitmap*>(context);
        bitmap.Allocate(width, height, format);
        // The ABI's stride is an int32_t, so a longer row could not be described to the plug-in.
        if (bitmap.RowLen() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            return nullptr;
        *stride = static_cast<int32_t>(bitmap.RowLen());
        return bitmap.ScanLine(0);
    } catch (...) {
        return nullptr;
    }
}

uint8_t* cbAllocate(int32_t width, int32_t height, int32_t* stride, void* context)
{
    return allocateFor(TIEPixelFormat::ie24RGB, width, height, stride, context);
}

uint8_t* cbAllocate48(int32_t width, int32_t height, int32_t* stride, void* context)
{
    return allocateFor(TIEPixelFormat::ie48RGB, width, height, stride, context);
}

// Must run on a fresh handle before any execute call. The plug-in keeps the bare address of
// `context`, which therefore may not move or die before Finalize.
void connect(const TIEExtPluginLibrary& library, IEX_HANDLE handle, CallbackContext& context)
{
    library.SetCallBacks(handle, cbProgress, cbRead, cbWrite, cbSeek, cbTell, cbSize,
        cbGetParameter, cbSetParameter, &context);
}

struct PixelLayout {
    int format;
    int bitsPerSample;
    int samplesPerPixel;
};

// The product of the two numbers must equal the stored pixel width, because
// IEExtPluginRowsToBitmap derives the row length from it. IEX_PF_32BIT is thus 32 x 1, four bytes,
// although pixelAt uses three of them.
constexpr PixelLayout kPixelLayouts[] = {
    {IEX_PF_1BIT, 1, 1},
    {IEX_PF_8BIT_PALETTE, 8, 1},
    {IEX_PF_8BIT_GREY, 8, 1},
    {IEX_PF_16BIT_GREY, 16, 1},
    {IEX_PF_24BIT_RGB, 8, 3},
    {IEX_PF_32BIT, 32, 1},
    {IEX_PF_CMYK, 8, 4},
    {IEX_PF_48BIT_RGB, 16, 3},
};

std::optional<PixelLayout> layoutOf(int pixelFormat)
{
    for (const auto& layout : kPixelLayouts)
        if (layout.format == pixelFormat)
            return layout;
    return std::nullopt;
}

// One source pixel as R, G, B. 16-bit samples are in native byte order; only their high byte
// is kept. A 32-bit pixel is read as R, G, B plus an unused byte.
TRGB pixelAt(const uint8_t* row, int x, int pixelFormat)
{
    auto high16 = [](const uint8_t* p) {
        // Copied with memcpy because the row pointer need not be aligned for uint16_t. A sample of
        // 0xABCD gives 0xAB.
        uint16_t v = 0;
        std::memcpy(&v, p, 2);
        return static_cast<uint8_t>(v >> 8);
    };
    switch (pixelFormat) {
    // Palette bytes are taken directly as grey levels; the ABI has no info code that would deliver
    // a palette.
    case IEX_PF_8BIT_PALETTE:
    case IEX_PF_8BIT_GREY:
        return CreateRGB(row[x], row[x], row[x]);
    case IEX_PF_16BIT_GREY: {
        const uint8_t v = high16(row + 2 * x);
        return CreateRGB(v, v, v);
    }
    case IEX_PF_32BIT:
        return CreateRGB(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
    case IEX_PF_CMYK: {
        const uint8_t* p = row + 4 * x;
        // Stored values are amounts of ink, so 0 is paper white, and black (p[3]) scales down what
        // each colour leaves. With c = 55 and black = 55 the result is 200 * 200 / 255 = 156.
        auto ink = [&](int c) { return static_cast<uint8_t>((255 - c) * (255 - p[3]) / 255); };
        return CreateRGB(ink(p[0]), ink(p[1]), ink(p[2]));
    }
    case IEX_PF_48BIT_RGB:
        return CreateRGB(high16(row + 6 * x), high16(row + 6 * x + 2), high16(row + 6 * x + 4));
    // Reads three bytes per pixel. 1-bit rows must not get here, since they would be overrun;
    // IEExtPluginRowsToBitmap copies them before it reaches this function.
    default:
        return CreateRGB(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
}

// A missing answer becomes 0, which the callers treat as no size, an unknown pixel format (the
// table has no 0) or a flag that is off.
int infoSize(const TIEExtPluginLibrary& library, IEX_HANDLE handle, int code)
{
    return library.infoInt(handle, code, 0);
}

// Has to be called while the handle is open, because the error text belongs to the plug-in and is
// asked for through that handle.
TIEReadResult pluginFailure(const TIEExtPluginLibrary& library, IEX_HANDLE handle)
{
    std::string why = library.infoText(handle, IEX_INFO_LASTERROR, 1024);
    return TIEReadResult::failure(why.empty() ? "the RAW decoder could not read the file" : why);
}

// Steps 2 to 6 of one plug-in read, under the caller's lock.
TIEReadResult readOnce(const TIEExtPluginLibrary& library, const TIEExtPluginFormat& format,
    CallbackContext& context, TIEBitmap& bitmap, bool parametersOnly, bool metadataDone = false)
{
    TIEExtPluginHandle handle(library, format.index);
    if (!handle)
        return TIEReadResult::failure("the RAW decoder did not start");
    connect(library, handle.get(), context);
    // Done before ExecuteRead, so the plug-in can already query these fields through
    // cbGetParameter. The call leaves the stream back at `base`, where the plug-in expects to
    // start.
    if (format.hostReadsMetadata && !metadataDone)
        IEExtPluginReadHostMetadata(*context.stream, context.base, *context.params);
    // Both are handed over by address and so must stay in scope until ExecuteRead has returned.
    IEX_Destination destination {cbAllocate, &bitmap};
    IEX_Destination destination48 {cbAllocate48, &bitmap};
    if (!parametersOnly) {
        library.SetInfo(handle.get(), IEX_INFO_DESTINATION, &destination);
        // The 48-bit destination is offered just when the record asks for the file's own depth;
        // otherwise the plug-in has the 24-bit one or rows to choose from.
        if (context.params->ISNATIVEPIXELFORMAT)
            library.SetInfo(handle.get(), IEX_INFO_DESTINATION48, &destination48);
    }
    const int32_t mode = parametersOnly ? IEX_READ_PARAMETERS_ONLY : IEX_READ_FULL;
    if (library.ExecuteRead(handle.get(), mode) == 0)
        return pluginFailure(library, handle.get());
    const int width = infoSize(library, handle.get(), IEX_INFO_WIDTH);
    const int height = infoSize(library, handle.get(), IEX_INFO_HEIGHT);
    const int pixelFormat = infoSize(library, handle.get(), IEX_INFO_PIXELFORMAT);
    // The size comes from outside the host, so it is checked before it reaches the record or is
    // used to compute row lengths and allocations.
    if (width <= 0 || height <= 0 || width > TIEBitmap::kMaxDimension
        || height > TIEBitmap::kMaxDimension)
        return TIEReadResult::failure("the RAW decoder gave no image size");
    TIOParamsVals& params = *context.params;
    params.WIDTH = width;
    params.HEIGHT = height;
    const auto layout = layoutOf(pixelFormat);
    if (!layout)
        return TIEReadResult::failure("the RAW decoder gave an unknown pixel format");
    params.BITSPERSAMPLE = layout->bitsPerSample;
    params.SAMPLESPERPIXEL = layout->samplesPerPixel;
    if (parametersOnly)
        return TIEReadResult::success();
    if (infoSize(library, handle.get(), IEX_INFO_SRGB) != 0) {
        // A null pointer or an exponent of 0 means the sRGB curve itself; 0.5, for example,
        // selects the plain power curve with that exponent.
        const auto* exponent
            = static_cast<const double*>(library.GetInfo(handle.get(), IEX_INFO_TONEEXPONENT));
        if (exponent != nullptr && *exponent > 0)
            IESetPixelsPowerCurveRGB(params, *exponent);
        else
            IESetPixelsSRGB(params);
    }
    if (infoSize(library, handle.get(), IEX_INFO_DELIVERED) != 0) {
        // The pixels are already in `bitmap`, so nothing is copied. The reported size and format
        // must still match what the callback allocated, or the record would describe a different
        // picture.
        const TIEPixelFormat expected
            = pixelFormat == IEX_PF_48BIT_RGB ? TIEPixelFormat::ie48RGB : TIEPixelFormat::ie24RGB;
        const bool fits = bitmap.Width() == width && bitmap.Height() == height
            && bitmap.PixelFormat() == expected;
        return fits ? TIEReadResult::success()
                    : TIEReadResult::failure("the RAW decoder gave a picture of another size");
    }
    // The rows belong to the plug-in and end with the handle, so the conversion has to finish
    // before this function returns.
    const auto* rows = static_cast<const uint8_t*>(library.GetInfo(handle.get(), IEX_INFO_ROWS));
    if (rows == nullptr)
        return TIEReadResult::failure("the RAW decoder gave no pixels");
    if (!IEExtPluginRowsToBitmap(rows, width, height, pixelFormat, bitmap, params))
        return TIEReadResult::failure("the RAW decoder gave an unknown pixel format");
    return TIEReadResult::success();
}

// Temporarily asks the plug-in for the embedded preview instead of a development.
class PreviewRequest {
public:
    // The old value is saved in the initialiser list, before the body overwrites the flag.
    explicit PreviewRequest(TIOParamsVals& params)
        : m_params(params)
        , m_previous(params.RAW_GETEXIFTHUMBNAIL)
    {
        params.SetRAW_GetExifThumbnail(true);
    }
    // Restores the caller's setting on every exit, exceptions included, so the request does not
    // leak into later reads with the same record.
    ~PreviewRequest() { m_params.SetRAW_GetExifThumbnail(m_previous); }
    PreviewRequest(const PreviewRequest&) = delete;
    PreviewRequest& operator=(const PreviewRequest&) = delete;

private:
    TIOParamsVals& m_params;
    bool m_previous;
};

TIEReadResult readLocked(const TIEExtPluginLibrary& library, const TIEExtPluginFormat& format,
    CallbackContext& context, TIEBitmap& bitmap, TIEReadWhat what)
{
    if (what == TIEReadWhat::ParamsOnly)
        return readOnce(library, format, context, bitmap, true);
    if (what == TIEReadWhat::Image)
        return readOnce(library, format, context, bitmap, false);
    // A thumbnail: the EXIF thumbnail when the file has one, else the camera's preview (which
    // the plug-in develops from the RAW data only when there is no preview either). The
    // metadata is read once for both steps.
    if (format.hostReadsMetadata)
        IEExtPluginReadHostMetadata(*context.stream, context.base, *context.params);
    const auto& thumbnail = context.params->EXIF_Thumbnail;
    if (thumbnail != nullptr && !thumbnail->IsEmpty()) {
        // Runs the plug-in without pixels, so WIDTH, HEIGHT and the depth fields describe the
        // image it reports rather than the small thumbnail. The bitmap is replaced only if that
        // succeeds.
        TIEReadResult result = readOnce(library, format, context, bitmap, true, true);
        if (result.ok) {
            bitmap = *thumbnail;
            bitmap.ConvertTo24Bit();
        }
        return result;
    }
    // Must stay alive across readOnce, because the plug-in looks the flag up during the read.
    // Passing metadataDone as true is harmless for formats whose metadata the host does not read,
    // since readOnce tests both conditions.
    PreviewRequest preview(*context.params);
    return readOnce(library, format, context, bitmap, false, true);
}

} // namespace

// Tries the containers in a fixed order: CR3 boxes first, then an embedded TIFF structure, and the
// CIFF heap as the last resort. Each way out puts the stream back at `base`.
void IEExtPluginReadHostMetadata(TIEStream& stream, int64_t base, TIOParamsVals& params)
{
    stream.Seek(base);
    if (ReadCr3Metadata(stream, base, params)) {
        stream.Seek(base);
        return;
    }
    const int64_t tiff = IESearchEXIFInfo(stream);
    if (tiff < 0) {
        stream.Seek(base);
        IECRWGetCIFFAsExif(stream, params);
    } else {
        // The search result is an offset from the start of the file, so `base` is added for images
        // embedded further into a stream.
        stream.Seek(base + tiff);
        IELoadEXIFFromTIFF(stream, params);
        // Resolutions are already per inch. A file without them keeps the record's default
        // rather than getting 0 dpi.
        if (params.EXIF_XRESOLUTION >= 1)
            params.SetEXIF_XResolution(params.EXIF_XRESOLUTION);
        if (params.EXIF_YRESOLUTION >= 1)
            params.SetEXIF_YResolution(params.EXIF_YRESOLUTION);
    }
    stream.Seek(base);
}

bool IEExtPluginRowsToBitmap(const uint8_t* rows, int width, int height, int pixelFormat,
    TIEBitmap& bitmap, TIOParamsVals& params)
{
    const auto layout = layoutOf(pixelFormat);
    if (!layout || rows == nullptr || width <= 0 || height <= 0)
        return false;
    // These describe the plug-in's rows, not the bitmap: 48-bit rows reduced to a 24-bit bitmap
    // still record 16 bits per sample.
    params.BITSPERSAMPLE = layout->bitsPerSample;
    params.SAMPLESPERPIXEL = layout->samplesPerPixel;
    const size_t bits = static_cast<size_t>(layout->bitsPerSample) * layout->samplesPerPixel;
    // Rounds up to whole bytes without further padding, as the ABI lays rows out. Ten 1-bit pixels
    // take (10 + 7) / 8 = 2 bytes; five 24-bit pixels take 15. The size_t arithmetic avoids int
    // overflow for wide rows.
    const size_t rowBytes = (static_cast<size_t>(width) * bits + 7) / 8;
    const bool keepDepth = params.ISNATIVEPIXELFORMAT
        && (pixelFormat == IEX_PF_48BIT_RGB || pixelFormat == IEX_PF_16BIT_GREY);
    if (pixelFormat == IEX_PF_1BIT || keepDepth) {
        bitmap.Allocate(width, height,
            pixelFormat == IEX_PF_1BIT            ? TIEPixelFormat::ie1g
                : pixelFormat == IEX_PF_48BIT_RGB ? TIEPixelFormat::ie48RGB
                                                  : TIEPixelFormat::ie16g);
        // These formats are copied unchanged, but row by row, because the bitmap's row length may
        // differ from rowBytes.
        for (int y = 0; y < height; ++y)
            std::memcpy(bitmap.ScanLine(y), rows + rowBytes * static_cast<size_t>(y), rowBytes);
        return true;
    }
    bitmap.Allocate(width, height, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rows + rowBytes * static_cast<size_t>(y);
        uint8_t* dst = bitmap.ScanLine(y);
        // The common layout gets its own loop: the plug-in stores R, G, B and the bitmap B, G, R,
        // so the outer bytes swap.
        if (pixelFormat == IEX_PF_24BIT_RGB) {
            for (int x = 0; x < width; ++x, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const TRGB c = pixelAt(src, x, pixelFormat);
            // Copies the first three bytes of TRGB, which therefore have to lie in the bitmap's
            // own B, G, R order.
            std::memcpy(dst + 3 * x, &c, 3);
        }
    }
    return true;
}

TIEReadResult IEExtPluginRead(const TIEExtPluginLibrary& library, const TIEExtPluginFormat& format,
    TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
    TIEReadWhat what)
{
    TIEReadResult result;
    try {
        CallbackContext context;
        context.stream = &stream;
        // Whatever the current position is becomes position 0 for the plug-in, so an image inside
        // a larger stream reads like a separate file.
        context.base = stream.Position();
        context.size = std::max<int64_t>(0, stream.Size() - context.base);
        context.params = &params;
        context.progress = &progress;
        // Held over the whole sequence, including Finalize, since a plug-in without
        // IEX_FLAG_NOLOCKING does not allow concurrent calls. Deferred construction lets the other
        // plug-ins skip locking.
        std::unique_lock<std::mutex> lock(*format.lock, std::defer_lock);
        if (format.needsLock())
            lock.lock();
        result = readLocked(library, format, context, bitmap, what);
        // Comes after the handle has closed, so no callback can move the stream again.
        stream.Seek(context.base);
    } catch (const std::exception& e) {
        result = TIEReadResult::failure(e.what());
    }
    // Drops a partly developed picture. A parameters-only read does not touch the bitmap, so the
    // caller's content stays.
    if (!result.ok && what != TIEReadWhat::ParamsOnly)
        bitmap.FreeImage();
    return result;
}

bool IEExtPluginTry(
    const TIEExtPluginLibrary& library, const TIEExtPluginFormat& format, TIEStream& stream)
{
    try {
        // Takes whatever the plug-in sets while testing and is then thrown away, so a test leaves
        // no trace in a caller's record.
        TIOParamsVals scratch;
        CallbackContext context;
        context.stream = &stream;
        context.base = stream.Position();
        context.size = std::max<int64_t>(0, stream.Size() - context.base);
        context.params = &scratch;
        std::unique_lock<std::mutex> lock(*format.lock, std::defer_lock);
        if (format.needsLock())
            lock.lock();
        bool match = false;
        {
            // The inner scope runs Finalize before the stream is put back, so a callback made
            // while closing cannot disturb the restored position.
            TIEExtPluginHandle handle(library, format.index);
            if (handle) {
                connect(library, handle.get(), context);
                match = library.ExecuteTry(handle.get()) != 0;
            }
        }
        stream.Seek(context.base);
        return match;
    } catch (...) {
        // A test that fails for any reason counts as no match, which lets the caller go on to
        // other formats.
        return false;
    }
}

} // namespace pelmora
