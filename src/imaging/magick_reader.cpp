#include "imaging/magick_reader.h"

#include "codecs/colour_management.h"
#include "codecs/pixel_profile.h"
#include "core/ie_bitmap.h"
#include "core/pelmora_error.h"
#include "core/progress_rec.h"
#include "imaging/image_read_support.h"
#include "metadata/icc_profile.h"
#include "metadata/io_params_vals.h"

#include <Magick++.h>
#include <magick/policy.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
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

std::string securityPolicy()
{
    std::string coders;
    for (const std::string& c : kAllowedCoders)
        coders += (coders.empty() ? "" : ",") + c;
    return "<policymap>"
           "<policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>"
           "<policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>"
           "<policy domain=\"coder\" rights=\"none\" pattern=\"*\"/>"
           "<policy domain=\"coder\" rights=\"read\" pattern=\"{"
        + coders + "}\"/></policymap>";
}

void initialiseMagick()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        MagickCore::SetMagickSecurityPolicy(securityPolicy().c_str(), exception);
        MagickCore::DestroyExceptionInfo(exception);
        Magick::ResourceLimits::width(TIEBitmap::kMaxDimension);
        Magick::ResourceLimits::height(TIEBitmap::kMaxDimension);
        Magick::ResourceLimits::area(kIEMaxReadPixels);
        Magick::ResourceLimits::memory(uint64_t(1) << 30);
        Magick::ResourceLimits::listLength(64);
    });
}

int dpi(double value, Magick::ResolutionType units)
{
    if (units == Magick::PixelsPerCentimeterResolution)
        value *= 2.54;
    return value >= 1 && value < 1e6 ? static_cast<int>(value) : 0;
}

void fillParams(Magick::Image& image, TIOParamsVals& params)
{
    const bool palette = image.classType() == Magick::PseudoClass && image.colorMapSize() <= 256;
    const bool grey = image.colorSpace() == Magick::GRAYColorspace
        || image.type() == Magick::BilevelType || image.type() == Magick::GrayscaleType
        || image.type() == Magick::GrayscaleMatteType;
    const int depth = static_cast<int>(std::clamp<size_t>(image.depth(), 1, 16));
    const int samples = (palette || grey ? 1 : 3) + (image.matte() ? 1 : 0);
    IESetReadGeometry(
        params, static_cast<int>(image.columns()), static_cast<int>(image.rows()), depth, samples);
    params.ColorMap.clear();
    if (palette) {
        for (size_t i = 0; i < image.colorMapSize(); ++i) {
            const Magick::ColorRGB c = image.colorMap(i);
            auto byte = [](double v) {
                return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
            };
            params.ColorMap.push_back(CreateRGB(byte(c.red()), byte(c.green()), byte(c.blue())));
        }
    }
    const Magick::Blob icc = image.iccColorProfile();
    const auto* iccBytes = static_cast<const uint8_t*>(icc.data());
    if (iccBytes != nullptr && IEIsICCProfile(std::span(iccBytes, icc.length())))
        params.GetInputICC().data.assign(iccBytes, iccBytes + icc.length());
    const Magick::Geometry density = image.density();
    const int dx = dpi(density.width(), image.resolutionUnits());
    const int dy = dpi(density.height(), image.resolutionUnits());
    if (dx > 0 && dy > 0) {
        params.SetDpiX(dx);
        params.SetDpiY(dy);
    }
}

// Some decoders (HEIF) hand over their YCbCr planes as they are; the bitmap wants RGB.
void makeRgb(Magick::Image& image)
{
    switch (image.colorSpace()) {
    case Magick::YCbCrColorspace:
    case Magick::Rec601YCbCrColorspace:
    case Magick::Rec709YCbCrColorspace:
    case Magick::YUVColorspace:
        image.colorSpace(Magick::sRGBColorspace);
        break;
    default:
        break;
    }
}

// CMYK pictures leave as inks and go through the file's profile (or the plain formula) into
// sRGB; pictures deeper than 8 bits leave as 48-bit R, G, B when the record asks for the file's
// own depth; everything else leaves as B, G, R.
void exportPixels(
    Magick::Image& image, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress)
{
    const int width = static_cast<int>(image.columns());
    const int height = static_cast<int>(image.rows());
    const bool deep = params.ISNATIVEPIXELFORMAT && image.depth() > 8
        && image.colorSpace() != Magick::CMYKColorspace;
    TIEBitmap out(width, height, deep ? TIEPixelFormat::ie48RGB : TIEPixelFormat::ie24RGB);
    TIERowProgress rows(progress, height);
    const bool alpha = image.matte();
    std::unique_ptr<TIECmykToRgb> cmyk;
    std::vector<uint8_t> inks;
    if (image.colorSpace() == Magick::CMYKColorspace) {
        cmyk = std::make_unique<TIECmykToRgb>(IEPixelProfile(params), false);
        inks.resize(static_cast<size_t>(width) * 4);
    }
    for (int y = 0; y < height; ++y) {
        if (cmyk) {
            image.write(0, y, width, 1, "CMYK", Magick::CharPixel, inks.data());
            cmyk->Convert(inks.data(), out.ScanLine(y), static_cast<size_t>(width));
        } else if (deep) {
            image.write(0, y, width, 1, "RGB", Magick::ShortPixel, out.ScanLine(y));
        } else {
            image.write(0, y, width, 1, "BGR", Magick::CharPixel, out.ScanLine(y));
        }
        if (alpha)
            image.write(0, y, width, 1, "A", Magick::CharPixel, out.AlphaChannel().ScanLine(y));
        if (!rows.row(y))
            throw PelmoraError(ErrorCode::Aborted, "reading was aborted");
    }
    if (cmyk)
        IESetPixelsSRGB(params);
    bitmap = std::move(out);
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

// The library refuses a picture beyond its resource limits without a word, not even the size
// in a ping; where the header tells the size, the refusal names it and the limit.
void checkRefusedSize(const std::string& coder, const std::vector<uint8_t>& data)
{
    if (coder != "PNG")
        return;
    if (const auto size = pngHeaderSize(data))
        IECheckReadDimensions(size->first, size->second);
}

TIEReadResult readWithCoder(const std::string& coder, const TIEMetadataScan& metadata,
    TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
    TIEReadWhat what)
{
    initialiseMagick();
    const std::vector<uint8_t> data = IEReadWholeStream(stream);
    if (data.empty())
        return TIEReadResult::failure("file is empty");
    Magick::Image image;
    image.quiet(false);
    image.subImage(0);
    image.subRange(1);
    image.magick(coder);
    try {
        const Magick::Blob blob(data.data(), data.size());
        if (what == TIEReadWhat::ParamsOnly)
            image.ping(blob);
        else
            image.read(blob);
    } catch (const Magick::WarningCorruptImage& w) {
        return TIEReadResult::failure(std::string("damaged ") + coder + " data: " + w.what());
    } catch (const Magick::Warning&) {
        // A harmless remark of the decoder (unknown chunk, profile note): the picture stands.
    } catch (const Magick::Exception& e) {
        checkRefusedSize(coder, data);
        return TIEReadResult::failure(
            std::string("not a readable ") + coder + " file: " + e.what());
    }
    if (!image.isValid() || image.columns() == 0 || image.rows() == 0) {
        checkRefusedSize(coder, data);
        return TIEReadResult::failure("not a readable " + coder + " file");
    }
    IECheckReadDimensions(
        static_cast<int64_t>(image.columns()), static_cast<int64_t>(image.rows()));
    fillParams(image, params);
    if (metadata)
        IEApplyEmbeddedMetadata(metadata(data), params);
    if (what != TIEReadWhat::ParamsOnly) {
        makeRgb(image);
        exportPixels(image, bitmap, params, progress);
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
    initialiseMagick();
    return MagickCore::IsRightsAuthorized(
               MagickCore::CoderPolicyDomain, MagickCore::ReadPolicyRights, coder.c_str())
        == MagickCore::MagickTrue;
}

TIEReadFunction IEMagickReader(std::string coder, TIEMetadataScan metadata)
{
    if (std::find(kAllowedCoders.begin(), kAllowedCoders.end(), coder) == kAllowedCoders.end())
        throw PelmoraError(ErrorCode::InvalidArgument, "coder " + coder + " is not allowed");
    return [coder = std::move(coder), metadata = std::move(metadata)](TIEStream& stream,
               TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress, TIEReadWhat what) {
        try {
            return readWithCoder(coder, metadata, stream, bitmap, params, progress, what);
        } catch (const Magick::Exception& e) {
            return TIEReadResult::failure(e.what());
        }
    };
}

} // namespace pelmora
