/*
 * Keeps a picture's colour record in step with its pixels and works out the profile to embed when
 * they are written. Code that converts pixels stores the new profile in OutputICC together with
 * the EXIF ColorSpace value that goes with it. Lookups take that profile ahead of InputICC, and
 * the writer's side copies it, turns it from grey to RGB or back, or gives nothing, according to
 * the colour model of the written data.
 */
#include "codecs/pixel_profile.h"

#include "codecs/colour_management.h"
#include "metadata/io_params_vals.h"

#include <algorithm>
#include <iterator>

namespace pelmora {

namespace {

constexpr int kExifColourSpaceSRGB = 1;
constexpr int kExifColourSpaceUncalibrated = 0xFFFF;
constexpr uint16_t kInteropIndex = 1;

// The span points into the blob, so it holds only until the record's profile is replaced. A
// missing blob or data that is no ICC profile gives an empty span.
std::span<const uint8_t> bytesOf(const std::unique_ptr<TIEBlob>& blob)
{
    return blob && IEIsICCProfile(blob->data) ? std::span<const uint8_t>(blob->data)
                                              : std::span<const uint8_t>();
}

} // namespace

std::span<const uint8_t> IEPixelProfile(const TIOParamsVals& params)
{
    // An OutputICC without a valid profile gives an empty answer; there is no fall back to
    // InputICC, which describes the pixels before conversion.
    if (params.OutputICC)
        return bytesOf(params.OutputICC);
    return bytesOf(params.InputICC);
}

void IESetPixelsSRGB(TIOParamsVals& params)
{
    params.GetOutputICC().data = IESRGBProfile();
    params.EXIF_COLORSPACE = kExifColourSpaceSRGB;
}

void IESetPixelsPowerCurveRGB(TIOParamsVals& params, double exponent)
{
    std::vector<uint8_t> profile = IEPowerCurveSRGBProfile(exponent);
    if (profile.empty()) {
        IESetPixelsSRGB(params);
        return;
    }
    params.GetOutputICC().data = std::move(profile);
    params.EXIF_COLORSPACE = kExifColourSpaceUncalibrated;
}

TIEBitmap IECmykPictureToSRGB(const TIEBitmap& cmyk, TIOParamsVals& params)
{
    // Must come before IESetPixelsSRGB: after it the lookup would answer sRGB instead of the ink
    // profile.
    const TIECmykToRgb convert(IEPixelProfile(params), false);
    TIEBitmap rgb(cmyk.Width(), cmyk.Height(), TIEPixelFormat::ie24RGB);
    for (int y = 0; y < cmyk.Height(); ++y)
        convert.Convert(cmyk.ScanLine(y), rgb.ScanLine(y), static_cast<size_t>(cmyk.Width()));
    IESetPixelsSRGB(params);
    return rgb;
}

namespace {

// The profile for `written` data of pixels that `profile` describes.
std::vector<uint8_t> profileForWritten(std::span<const uint8_t> profile, TIEColourModel written)
{
    const TIEColourModel model = IEICCColourModel(profile);
    if (model == TIEColourModel::Unknown)
        return {};
    if (model == written)
        return {profile.begin(), profile.end()};
    if (written == TIEColourModel::Rgb && model == TIEColourModel::Grey)
        return IERGBProfileFromGrey(profile);
    if (written == TIEColourModel::Grey && model == TIEColourModel::Rgb)
        return IEGreyProfileFromRGB(profile);
    return {};
}

bool dcfAdobeRGB(const TIOParamsVals& params)
{
    if (params.EXIF_COLORSPACE != kExifColourSpaceUncalibrated || !IEPixelProfile(params).empty())
        return false;
    const ExifSourceEntry* index = params.EXIF_SourceTags.find(ExifDirKind::Interop, kInteropIndex);
    static constexpr uint8_t kR03[] = {'R', '0', '3'};
    // Only the first three bytes count, so a value with a terminating zero matches too; the size
    // test keeps the comparison inside the value.
    return index != nullptr && index->value.size() >= 3
        && std::equal(std::begin(kR03), std::end(kR03), index->value.begin());
}

} // namespace

std::vector<uint8_t> IEProfileForWrittenPixels(const TIOParamsVals& params, TIEColourModel written)
{
    return profileForWritten(IEPixelProfile(params), written);
}

std::vector<uint8_t> IEProfileForWrittenPixelsWithoutInterop(
    const TIOParamsVals& params, TIEColourModel written)
{
    if (dcfAdobeRGB(params))
        return profileForWritten(IEAdobeRGBCompatibleProfile(), written);
    return IEProfileForWrittenPixels(params, written);
}

} // namespace pelmora
