#include "codecs/pixel_profile.h"

#include "codecs/colour_management.h"
#include "metadata/io_params_vals.h"

namespace pelmora {

namespace {

constexpr int kExifColourSpaceSRGB = 1;

std::span<const uint8_t> bytesOf(const std::unique_ptr<TIEBlob>& blob)
{
    return blob && IEIsICCProfile(blob->data) ? std::span<const uint8_t>(blob->data)
                                              : std::span<const uint8_t>();
}

} // namespace

std::span<const uint8_t> IEPixelProfile(const TIOParamsVals& params)
{
    if (params.OutputICC)
        return bytesOf(params.OutputICC);
    return bytesOf(params.InputICC);
}

void IESetPixelsSRGB(TIOParamsVals& params)
{
    params.GetOutputICC().data = IESRGBProfile();
    params.EXIF_COLORSPACE = kExifColourSpaceSRGB;
}

TIEBitmap IECmykPictureToSRGB(const TIEBitmap& cmyk, TIOParamsVals& params)
{
    const TIECmykToRgb convert(IEPixelProfile(params), false);
    TIEBitmap rgb(cmyk.Width(), cmyk.Height(), TIEPixelFormat::ie24RGB);
    for (int y = 0; y < cmyk.Height(); ++y)
        convert.Convert(cmyk.ScanLine(y), rgb.ScanLine(y), static_cast<size_t>(cmyk.Width()));
    IESetPixelsSRGB(params);
    return rgb;
}

std::vector<uint8_t> IEProfileForWrittenPixels(const TIOParamsVals& params, TIEColourModel written)
{
    const std::span<const uint8_t> profile = IEPixelProfile(params);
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

} // namespace pelmora
