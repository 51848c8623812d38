#include "rawlib/rawlib_decoder.h"

#include "rawlib/rawlib_datastream.h"
#include "rawlib/rawlib_options.h"
#include "rawlib/rawlib_parallel.h"
#include "rawlib/rawlib_white_light.h"

#include <libraw.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace rawlib {

void ProcessedImageDeleter::operator()(libraw_processed_image_t* image) const
{
    LibRaw::dcraw_clear_mem(image);
}

uint8_t* DecodeResult::rows()
{
    if (developed)
        return developed->data;
    return image.pixels.empty() ? nullptr : image.pixels.data();
}

namespace {

// A hostile header can claim any size; these bound what one read may allocate.
constexpr unsigned kMaxSide = 65535;
constexpr uint64_t kMaxPixels = 400ull * 1000 * 1000;
constexpr uint64_t kMaxWorkingBytes = 6ull << 30;
constexpr unsigned kMaxRawMemoryMb = 4096;
constexpr unsigned kMaxThumbnailBytes = 256u << 20;
// Beyond the end of the file, a decoder may read ahead this much for a complete picture.
constexpr uint64_t kMaxReadAheadBytes = 64u << 10;
constexpr uint64_t kMostPixelsPerByte = 8 * 64;
// Unless asked otherwise, the preview is reduced while decoding, down to no less than this on
// its longer side (a thumbnail's needs).
constexpr int kThumbnailPreviewSide = 640;

int reportStage(void* data, enum LibRaw_progress stage, int, int)
{
    const auto* host = static_cast<const HostCallbacks*>(data);
    const int bit = std::bit_width(static_cast<unsigned>(stage) & LIBRAW_PROGRESS_THUMB_MASK);
    host->reportProgress(std::min(99, bit * 5));
    return 0;
}

// The output transfer curve is a plain power law with RAW_GAMMA as exponent (the default 0.6
// is the classic dcraw curve) and no linear toe: LibRaw's gamm[0] is that exponent, and a toe
// slope of 0 switches the toe off. The accurate tone is sRGB's own curve (exponent 1/2.4, toe
// slope 12.92) with the sensor's white at display white, not brightened to the picture; nor is
// the white level lowered to the brightest pixels found, which would make a picture's exposure
// depend on what is in it.
void configure(LibRaw& raw, const RawOptions& options)
{
    auto& p = raw.imgdata.params;
    p.gamm[0] = options.accurateTone ? 1 / 2.4 : options.gamma;
    p.gamm[1] = options.accurateTone ? 12.92 : 0.0;
    p.no_auto_bright = options.accurateTone ? 1 : 0;
    if (options.accurateTone)
        p.adjust_maximum_thr = 0.0f;
    p.bright = static_cast<float>(options.bright * std::exp2(options.exposure));
    p.half_size = options.halfSize ? 1 : 0;
    p.user_qual = options.demosaic >= 0 ? options.demosaic : options.quickInterpolate ? 0 : 3;
    p.highlight = options.highlight;
    p.threshold = static_cast<float>(options.denoise);
    p.fbdd_noiserd = options.fbdd;
    p.use_auto_wb = options.useAutoWB ? 1 : 0;
    p.use_camera_wb = options.useCameraWB ? 1 : 0;
    p.four_color_rgb = options.fourColorRGB ? 1 : 0;
    p.output_bps = options.sixteenBits ? 16 : 8;
    p.output_color = 1; // sRGB
    p.user_flip = -1;   // the file's own orientation
    p.max_raw_memory_mb = kMaxRawMemoryMb;
}

// RAW_REDSCALE / RAW_BLUESCALE multiply the red and blue multipliers of the chosen balance
// (a chosen light's, the camera's, or daylight); automatic balance measures the picture and
// ignores them, and a chosen light wins over it.
void applyUserScales(LibRaw& raw, const RawOptions& options)
{
    float light[4] = {0, 0, 0, 0};
    const bool chosenLight = options.wbTemperature > 0
        && lightMultipliers(raw.imgdata.color.rgb_cam, raw.imgdata.color.pre_mul,
            raw.imgdata.idata.colors, options.wbTemperature, options.wbTint, light);
    if (!chosenLight
        && ((options.redScale == 1.0 && options.blueScale == 1.0) || options.useAutoWB))
        return;
    const auto& color = raw.imgdata.color;
    const bool camera = options.useCameraWB && color.cam_mul[0] > 0 && color.cam_mul[1] > 0;
    const float* base = chosenLight ? light : camera ? color.cam_mul : color.pre_mul;
    if (base[0] <= 0 || base[1] <= 0 || base[2] <= 0)
        return;
    auto& p = raw.imgdata.params;
    p.user_mul[0] = static_cast<float>(base[0] / base[1] * options.redScale);
    p.user_mul[1] = 1.0f;
    p.user_mul[2] = static_cast<float>(base[2] / base[1] * options.blueScale);
    p.user_mul[3] = base[3] > 0 ? base[3] / base[1] : 1.0f;
    p.use_camera_wb = 0;
    p.use_auto_wb = 0;
}

const char* checkLimits(const LibRaw& raw, int outputBytesPerPixel)
{
    const auto& s = raw.imgdata.sizes;
    if (s.raw_width == 0 || s.raw_height == 0 || s.width == 0 || s.height == 0)
        return "the file gives no image size";
    if (s.raw_width > kMaxSide || s.raw_height > kMaxSide || s.width > kMaxSide
        || s.height > kMaxSide)
        return "the image size is out of range";
    const uint64_t rawPixels = uint64_t(s.raw_width) * s.raw_height;
    const uint64_t pixels = uint64_t(s.width) * s.height;
    if (rawPixels > kMaxPixels || pixels > kMaxPixels)
        return "the image is too large";
    // Raw samples (up to 4 x 16 bits), the 4 x 16-bit working image and the output.
    if (rawPixels * 8 + pixels * (8 + uint64_t(outputBytesPerPixel)) > kMaxWorkingBytes)
        return "the image needs more memory than allowed";
    return nullptr;
}

// LibRaw's decoders report damaged image data through this callback and carry on with whatever
// they made of it; at the end of the file they give up. Either way the picture is not the
// camera's, so the decode fails with what was found.
struct DataErrors {
    int count = 0;
    int firstOffset = 0;

    std::string reason() const
    {
        if (firstOffset < 0)
            return "the image data ends early: unexpected end of file (the file is truncated or "
                   "holds no image data)";
        return "the image data is damaged: data corrupted at byte " + std::to_string(firstOffset);
    }
};

void onDataError(void* data, const char*, const int offset)
{
    auto* errors = static_cast<DataErrors*>(data);
    if (errors->count++ == 0)
        errors->firstOffset = offset;
}

bool fail(DecodeResult& result, const std::string& message)
{
    result.ok = false;
    result.error = message;
    return false;
}

// LibRaw answers an input/output error for data it finds damaged or missing, not only when the
// system refused a read.
bool failCode(DecodeResult& result, int code)
{
    if (code == LIBRAW_IO_ERROR)
        return fail(result, "the image data is damaged or missing (LibRaw: input/output error)");
    return fail(result, libraw_strerror(code));
}

// Some decoders meet the end of the file, or a table that leads nowhere, without a word, and make
// the picture up from zeros. A decoder that asked for far more than any read-ahead beyond the end
// of the file, or read next to nothing for the whole picture (less than one bit for 64 pixels,
// which no coding of a camera picture comes near), did not find the image data in the file.
std::string missingImageData(const LibRaw& raw, const CallbackDatastream& stream)
{
    const auto& s = raw.imgdata.sizes;
    const uint64_t pixels = uint64_t(s.raw_width) * s.raw_height;
    if (stream.missingBytes() > kMaxReadAheadBytes)
        return "the image data ends early: " + std::to_string(stream.missingBytes())
            + " bytes of it lie beyond the end of the file (the file is truncated or holds no "
              "image data)";
    if (stream.deliveredBytes() * kMostPixelsPerByte < pixels)
        return "the file holds no image data: " + std::to_string(stream.deliveredBytes())
            + " bytes for a picture of " + std::to_string(s.raw_width) + " x "
            + std::to_string(s.raw_height) + " pixels";
    return {};
}

// What became of the embedded preview.
enum class PreviewUse { None, Taken, PassedOver };

// The embedded preview, reduced (its longer side no shorter than `asked`, or the thumbnail size
// when 0) and turned upright into `out`: Taken; None when there is none we can use; PassedOver
// (`out` holding it all the same) when a size was asked and the preview is smaller than both it
// and a half-size development (an EXIF thumbnail, say).
PreviewUse decodePreview(LibRaw& raw, int asked, RgbImage& out)
{
    const int leastSide = asked > 0 ? asked : kThumbnailPreviewSide;
    const auto& t = raw.imgdata.thumbnail;
    if (t.tlength == 0 || t.tlength > kMaxThumbnailBytes)
        return PreviewUse::None;
    if (raw.unpack_thumb() != LIBRAW_SUCCESS || t.thumb == nullptr)
        return PreviewUse::None;
    RgbImage decoded;
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG) {
        if (!decodeJpegReduced(
                reinterpret_cast<const uint8_t*>(t.thumb), t.tlength, leastSide, decoded))
            return PreviewUse::None;
    } else if (t.tformat == LIBRAW_THUMBNAIL_BITMAP && t.tcolors == 3) {
        const size_t bytes = size_t(t.twidth) * t.theight * 3;
        if (bytes == 0 || bytes > t.tlength)
            return PreviewUse::None;
        decoded.width = t.twidth;
        decoded.height = t.theight;
        decoded.pixels.assign(reinterpret_cast<const uint8_t*>(t.thumb),
            reinterpret_cast<const uint8_t*>(t.thumb) + bytes);
    } else {
        return PreviewUse::None;
    }
    const int halfSize = std::max(raw.imgdata.sizes.width, raw.imgdata.sizes.height) / 2;
    const bool small
        = asked > 0 && std::max(decoded.width, decoded.height) < std::min(asked, halfSize);
    out = applyFlip(std::move(decoded), raw.imgdata.sizes.flip);
    return small ? PreviewUse::PassedOver : PreviewUse::Taken;
}

// Writes the developed picture straight into the host's bitmap, sparing a full-size copy: 8-bit
// pixels stored B, G, R, or 16-bit ones stored R, G, B. False when the host declines; the
// caller then makes rows of its own.
bool deliver(
    ParallelLibRaw& raw, const IEX_Destination& destination, int bits, DecodeResult& result)
{
    int width = 0, height = 0, colors = 0, bps = 0;
    raw.get_mem_image_format(&width, &height, &colors, &bps);
    if (colors != 3 || bps != bits || width <= 0 || height <= 0)
        return false;
    int32_t stride = 0;
    uint8_t* first = destination.allocate(width, height, &stride, destination.context);
    if (first == nullptr || int64_t(stride) < int64_t(width) * 3 * (bits / 8))
        return false;
    // The parallel copy knows 8-bit rows only; 16-bit ones go through the library's own.
    const int code
        = bits == 8 ? raw.copyBgrRows(first, stride) : raw.copy_mem_image(first, stride, 0);
    if (code != LIBRAW_SUCCESS)
        return failCode(result, code);
    result.width = width;
    result.height = height;
    result.delivered = true;
    return true;
}

bool develop(ParallelLibRaw& raw, CallbackDatastream& stream, const RawOptions& options,
    const Destinations& destinations, const DataErrors& errors, DecodeResult& result)
{
    const int bits = options.sixteenBits ? 16 : 8;
    const IEX_Destination* destination = bits == 16 ? destinations.rgb48 : destinations.rgb24;
    applyUserScales(raw, options);
    stream.resetCounts();
    int code = raw.unpack();
    if (errors.count > 0)
        return fail(result, errors.reason());
    if (const std::string missing = missingImageData(raw, stream); !missing.empty())
        return fail(result, missing);
    if (code != LIBRAW_SUCCESS)
        return failCode(result, code);
    code = raw.dcraw_process();
    if (errors.count > 0)
        return fail(result, errors.reason());
    if (code != LIBRAW_SUCCESS)
        return failCode(result, code);
    // Level stretching works on our own rows, so it never goes straight to the host.
    if (destination != nullptr && destination->allocate != nullptr && !options.autoAdjustColors) {
        if (deliver(raw, *destination, bits, result))
            return true;
        if (!result.error.empty())
            return false;
    }
    result.developed.reset(raw.dcraw_make_mem_image(&code));
    const auto* processed = result.developed.get();
    if (processed == nullptr || code != LIBRAW_SUCCESS)
        return failCode(result, code == LIBRAW_SUCCESS ? LIBRAW_UNSPECIFIED_ERROR : code);
    if (processed->type != LIBRAW_IMAGE_BITMAP || processed->colors != 3 || processed->bits != bits)
        return fail(result, "LibRaw produced an unexpected pixel layout");
    const size_t bytes = size_t(processed->width) * processed->height * 3 * size_t(bits / 8);
    if (bytes == 0 || bytes > processed->data_size)
        return fail(result, "LibRaw produced an empty image");
    result.width = processed->width;
    result.height = processed->height;
    return true;
}

bool run(ParallelLibRaw& raw, CallbackDatastream& stream, const HostCallbacks& host,
    bool parametersOnly, const Destinations& destinations, DecodeResult& result)
{
    const RawOptions options = RawOptions::fromHost(host);
    configure(raw, options);
    raw.set_progress_handler(reportStage, const_cast<HostCallbacks*>(&host));
    DataErrors errors;
    raw.set_dataerror_handler(onDataError, &errors);
    if (!stream.valid())
        return fail(result, "the host gave no input");
    int code = raw.open_datastream(&stream);
    if (code != LIBRAW_SUCCESS)
        return errors.count > 0 ? fail(result, errors.reason()) : failCode(result, code);
    if (const char* problem = checkLimits(raw, options.sixteenBits ? 6 : 3))
        return fail(result, problem);

    if (parametersOnly) {
        code = raw.adjust_sizes_info_only();
        if (code != LIBRAW_SUCCESS)
            return failCode(result, code);
        result.width = raw.imgdata.sizes.iwidth;
        result.height = raw.imgdata.sizes.iheight;
        result.sixteenBits = options.sixteenBits;
        return result.ok = true;
    }
    RgbImage preview;
    const PreviewUse use = options.getExifThumbnail
        ? decodePreview(raw, static_cast<int>(options.previewLeastSide), preview)
        : PreviewUse::None;
    if (use != PreviewUse::Taken && develop(raw, stream, options, destinations, errors, result)) {
        result.srgb = raw.imgdata.params.output_color == 1;
        result.toneExponent = options.accurateTone ? 0.0 : options.gamma;
        result.sixteenBits = options.sixteenBits;
    } else if (use == PreviewUse::None) {
        return false;
    } else {
        // The preview, also when a development it was passed over for cannot be had (the
        // image data is damaged or missing): a smaller picture rather than none.
        result.error.clear();
        result.developed.reset();
        result.image = std::move(preview);
        result.width = result.image.width;
        result.height = result.image.height;
    }
    const size_t pixels = size_t(result.width) * size_t(result.height);
    if (options.autoAdjustColors && result.sixteenBits)
        autoAdjustLevels16(result.rows(), pixels);
    else if (options.autoAdjustColors)
        autoAdjustLevels(result.rows(), pixels);
    // The pixels are upright now; the record must not ask viewers to turn them again.
    host.setParameterText("EXIF_ORIENTATION", "1");
    host.reportProgress(100);
    return result.ok = true;
}

} // namespace

DecodeResult decodeRaw(
    const HostCallbacks& host, bool parametersOnly, const Destinations& destinations)
{
    DecodeResult result;
    try {
        // The stream outlives the decoder, which keeps a pointer to it until destroyed.
        CallbackDatastream stream(host);
        auto raw = std::make_unique<ParallelLibRaw>();
        stream.setReadHook(
            [](void* decoder) { static_cast<ParallelLibRaw*>(decoder)->adviseRawBuffer(); },
            raw.get());
        run(*raw, stream, host, parametersOnly, destinations, result);
    } catch (const std::bad_alloc&) {
        result = DecodeResult {};
        fail(result, "out of memory");
    } catch (...) {
        result = DecodeResult {};
        fail(result, "the decoder failed");
    }
    if (!result.ok) {
        result.delivered = false;
        result.srgb = false;
        result.developed.reset();
        result.image = RgbImage {};
    }
    return result;
}

bool probeRaw(const HostCallbacks& host, std::string& error)
{
    try {
        CallbackDatastream stream(host);
        if (!stream.valid()) {
            error = "the host gave no input";
            return false;
        }
        auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
        // Instead of the library's own report, which goes to stderr.
        DataErrors errors;
        raw->set_dataerror_handler(onDataError, &errors);
        const int code = raw->open_datastream(&stream);
        if (code != LIBRAW_SUCCESS) {
            error = libraw_strerror(code);
            return false;
        }
        return true;
    } catch (...) {
        error = "the decoder failed";
        return false;
    }
}

} // namespace rawlib
