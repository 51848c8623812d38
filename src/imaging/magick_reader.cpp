#include "imaging/magick_reader.h"

#include "codecs/colour_management.h"
#include "codecs/pixel_profile.h"
#include "core/ie_bitmap.h"
#include "core/pelmora_error.h"
#include "core/program_layout.h"
#include "core/progress_rec.h"
#include "imaging/embedded_metadata.h"
#include "imaging/image_read_support.h"
#include "imaging/magick_module_abi.h"
#include "metadata/icc_profile.h"
#include "metadata/io_params_vals.h"

#include <dlfcn.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pelmora {

namespace {

// Reached only by name through IEMagickReader. ICO files embed PNG images, DCX pages are PCX.
// HEIC also reads AVIF: both are HEIF files, decoded by the same module.
const std::vector<std::string> kAllowedCoders = {"GIF", "PCX", "DCX", "BMP", "ICO", "CUR", "PNG",
    "WMF", "TGA", "PNM", "PPM", "PGM", "PBM", "WBMP", "JP2", "J2K", "PSD", "HEIC", "AVIF", "WEBP"};

constexpr const char* kModuleName = "pelmora_magick.so";

// The ImageMagick module, loaded from the program's own folders the first time a reader needs
// it, and kept for the rest of the run.
struct MagickModule {
    PMG_ReadFunc read = nullptr;
    PMG_CoderReadableFunc coderReadable = nullptr;
    std::string error; // why it is not available
};

MagickModule loadModule()
{
    MagickModule m;
    void* handle = ProgramLayout::openModule(kModuleName, m.error);
    if (handle == nullptr) {
        m.error = "the reader for this format is not installed (" + m.error + ")";
        return m;
    }
    auto initialize = reinterpret_cast<PMG_InitializeFunc>(dlsym(handle, PMG_SYM_INITIALIZE));
    m.read = reinterpret_cast<PMG_ReadFunc>(dlsym(handle, PMG_SYM_READ));
    m.coderReadable = reinterpret_cast<PMG_CoderReadableFunc>(dlsym(handle, PMG_SYM_CODERREADABLE));
    std::vector<const char*> coders;
    for (const std::string& c : kAllowedCoders)
        coders.push_back(c.c_str());
    // The library's pixel cache keeps four 16-bit samples a pixel: the largest picture the
    // program reads needs that much memory.
    const PMG_Limits limits {TIEBitmap::kMaxDimension, kIEMaxReadPixels, kIEMaxReadPixels * 8, 64};
    if (initialize == nullptr || m.read == nullptr || m.coderReadable == nullptr
        || initialize(coders.data(), static_cast<int32_t>(coders.size()), &limits) == 0) {
        m.read = nullptr;
        m.coderReadable = nullptr;
        m.error
            = std::string("the reader for this format (") + kModuleName + ") could not be set up";
    }
    return m;
}

const MagickModule& magickModule()
{
    static const MagickModule module = loadModule();
    return module;
}

void applyInfo(const PMG_ImageInfo& info, TIOParamsVals& params)
{
    IESetReadGeometry(params, info.width, info.height, info.depth, info.samples);
    params.ColorMap.clear();
    for (int32_t i = 0; i < info.paletteSize && i < 256; ++i)
        params.ColorMap.push_back(
            CreateRGB(info.palette[i][0], info.palette[i][1], info.palette[i][2]));
    if (info.iccProfile != nullptr
        && IEIsICCProfile(std::span(info.iccProfile, info.iccProfileSize)))
        params.GetInputICC().data.assign(info.iccProfile, info.iccProfile + info.iccProfileSize);
    if (info.dpiX > 0 && info.dpiY > 0) {
        params.SetDpiX(info.dpiX);
        params.SetDpiY(info.dpiY);
    }
}

// The host's side of a read: the description and the container's metadata go into the record;
// the picture into a bitmap of its own, which replaces the caller's only when the read is
// complete. CMYK pictures leave the module as inks and go through the file's profile (or the
// plain formula) into sRGB; pictures deeper than 8 bits leave as 48-bit R, G, B when the record
// asks for the file's own depth; everything else leaves as B, G, R.
struct PixelTarget {
    const std::vector<uint8_t>* file = nullptr;
    const TIEMetadataScan* metadata = nullptr;
    TIOParamsVals* params = nullptr;
    TProgressRec* progress = nullptr;
    bool pixels = false;
    TIEBitmap bitmap;
    std::optional<TIERowProgress> rows;
    std::unique_ptr<TIECmykToRgb> cmyk;
    std::vector<uint8_t> inks;
    std::exception_ptr error;

    int32_t begin(const PMG_ImageInfo& info)
    {
        IECheckReadDimensions(info.width, info.height);
        applyInfo(info, *params);
        if (*metadata)
            IEApplyEmbeddedMetadata((*metadata)(*file), *params);
        if (!pixels)
            return PMG_LAYOUT_BGR8;
        const bool deep = params->ISNATIVEPIXELFORMAT && info.depth > 8 && !info.cmyk;
        bitmap.Allocate(
            info.width, info.height, deep ? TIEPixelFormat::ie48RGB : TIEPixelFormat::ie24RGB);
        if (info.hasAlpha)
            bitmap.AlphaChannel();
        rows.emplace(*progress, info.height);
        if (info.cmyk) {
            cmyk = std::make_unique<TIECmykToRgb>(IEPixelProfile(*params), false);
            inks.resize(static_cast<size_t>(info.width) * 4);
            return PMG_LAYOUT_CMYK8;
        }
        return deep ? PMG_LAYOUT_RGB16 : PMG_LAYOUT_BGR8;
    }
};

int32_t targetBegin(const PMG_ImageInfo* info, void* context)
{
    auto& target = *static_cast<PixelTarget*>(context);
    try {
        return target.begin(*info);
    } catch (...) {
        target.error = std::current_exception();
        return PMG_LAYOUT_REFUSE;
    }
}

void* targetColourRow(int32_t y, void* context)
{
    auto& target = *static_cast<PixelTarget*>(context);
    return target.cmyk ? target.inks.data() : target.bitmap.ScanLine(y);
}

uint8_t* targetAlphaRow(int32_t y, void* context)
{
    return static_cast<PixelTarget*>(context)->bitmap.AlphaChannel().ScanLine(y);
}

int32_t targetRowDone(int32_t y, void* context)
{
    auto& target = *static_cast<PixelTarget*>(context);
    if (target.cmyk)
        target.cmyk->Convert(target.inks.data(), target.bitmap.ScanLine(y),
            static_cast<size_t>(target.bitmap.Width()));
    return target.rows->row(y) ? 1 : 0;
}

// Width and height from a PNG file's IHDR chunk, which comes first: 8 bytes of signature, the
// chunk's length and type, then width and height in big-endian order.
std::optional<std::pair<int64_t, int64_t>> pngHeaderSize(const std::vector<uint8_t>& data)
{
    static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), data.begin())
        || std::string(data.begin() + 12, data.begin() + 16) != "IHDR")
        return std::nullopt;
    auto be32 = [&](size_t at) {
        return (int64_t(data[at]) << 24) | (int64_t(data[at + 1]) << 16)
            | (int64_t(data[at + 2]) << 8) | int64_t(data[at + 3]);
    };
    return std::make_pair(be32(16), be32(20));
}

// Width and height from a BMP file's header: the DIB header follows the 14-byte file header;
// the old OS/2 form holds 16-bit sizes, the others 32-bit ones, a negative height meaning rows
// from the top.
std::optional<std::pair<int64_t, int64_t>> bmpHeaderSize(const std::vector<uint8_t>& data)
{
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M')
        return std::nullopt;
    auto le = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | data[at + static_cast<size_t>(i)];
        return value;
    };
    if (le(14, 4) == 12)
        return std::make_pair(int64_t(le(18, 2)), int64_t(le(20, 2)));
    const auto height = static_cast<int32_t>(le(22, 4));
    return std::make_pair(
        int64_t(static_cast<int32_t>(le(18, 4))), height < 0 ? -int64_t(height) : int64_t(height));
}

// The library refuses a picture beyond its resource limits without naming them, not even the
// size in a ping; where the header tells the size, the refusal names it and the limit.
void checkRefusedSize(const std::string& coder, const std::vector<uint8_t>& data)
{
    const auto size = coder == "PNG" ? pngHeaderSize(data)
        : coder == "BMP"             ? bmpHeaderSize(data)
                                     : std::nullopt;
    if (size)
        IECheckReadDimensions(size->first, size->second);
}

// The library's HEIF coder keeps libheif's reason to itself; libheif gives it again.
std::string withHeifReason(
    const std::string& coder, const std::vector<uint8_t>& data, std::string message)
{
    if ((coder == "HEIC" || coder == "AVIF") && message.find(':') == std::string::npos)
        if (const std::string why = IEHeifProblem(data); !why.empty())
            message += ": " + why;
    return message;
}

TIEReadResult readWithCoder(const std::string& coder, const TIEMetadataScan& metadata,
    TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
    TIEReadWhat what)
{
    const MagickModule& module = magickModule();
    if (module.read == nullptr)
        return TIEReadResult::failure(module.error);
    const std::vector<uint8_t> data = IEReadWholeStream(stream);
    if (data.empty())
        return TIEReadResult::failure("file is empty");
    // The library inflates every text chunk whole, whatever it grows to, before the picture.
    if (coder == "PNG")
        if (std::string why = IEPngInflationProblem(data); !why.empty())
            return TIEReadResult::failure(std::move(why));
    PixelTarget target;
    target.file = &data;
    target.metadata = &metadata;
    target.params = &params;
    target.progress = &progress;
    target.pixels = what != TIEReadWhat::ParamsOnly;
    const PMG_PixelSink sink {targetBegin, targetColourRow, targetAlphaRow, targetRowDone, &target};
    char message[512] = {};
    const int32_t result = module.read(coder.c_str(), data.data(), data.size(),
        target.pixels ? 0 : 1, &sink, message, sizeof message);
    if (target.error)
        std::rethrow_exception(target.error);
    if (result == PMG_ABORTED)
        throw PelmoraError(ErrorCode::Aborted, "reading was aborted");
    if (result != PMG_OK) {
        checkRefusedSize(coder, data);
        return TIEReadResult::failure(withHeifReason(coder, data, message));
    }
    if (target.pixels) {
        if (target.cmyk)
            IESetPixelsSRGB(params);
        bitmap = std::move(target.bitmap);
    }
    return TIEReadResult::success();
}

} // namespace

const std::vector<std::string>& IEMagickAllowedCoders()
{
    return kAllowedCoders;
}

bool IEMagickCoderReadable(const std::string& coder)
{
    const MagickModule& module = magickModule();
    return module.coderReadable != nullptr && module.coderReadable(coder.c_str()) != 0;
}

TIEReadFunction IEMagickReader(std::string coder, TIEMetadataScan metadata)
{
    if (std::find(kAllowedCoders.begin(), kAllowedCoders.end(), coder) == kAllowedCoders.end())
        throw PelmoraError(ErrorCode::InvalidArgument, "coder " + coder + " is not allowed");
    return [coder = std::move(coder), metadata = std::move(metadata)](TIEStream& stream,
               TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress, TIEReadWhat what) {
        return readWithCoder(coder, metadata, stream, bitmap, params, progress, what);
    };
}

} // namespace pelmora
