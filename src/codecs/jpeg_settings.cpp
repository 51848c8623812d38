/*
 * Turns the save parameters into the state of a libjpeg compression object, stopping short of
 * starting the compression. The input description comes first because the library derives its
 * defaults from it, and the later steps override what those defaults put in place. The object must
 * already be created with its error manager.
 */
#include "codecs/jpeg_settings.h"

#include <algorithm>

namespace pelmora {

namespace {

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
    // RGB shares the final return with any value outside the enumeration.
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

} // namespace

void ConfigureJpegCompression(
    jpeg_compress_struct& cinfo, int width, int height, const TIOParamsVals& params)
{
    const ColourSetup colour = colourSetup(params.JPEG_COLORSPACE);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = colour.components;
    cinfo.in_color_space = colour.input;
    jpeg_set_defaults(&cinfo);
    // Resets the component list, sampling factors and header marker flags, so whatever adjusts
    // those has to come later.
    jpeg_set_colorspace(&cinfo, colour.output);
    // For these two spaces the library samples the first component 2x2 against 1x1 for chroma,
    // which halves chroma both ways. Factors of 1 throughout keep it at full size.
    if (params.JPEG_SUBSAMPLING == TIOJPEGSubsampling::ioJPEG_444
        && (colour.output == JCS_YCbCr || colour.output == JCS_YCCK)) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    cinfo.density_unit = 1;
    cinfo.X_density = density(params.DPIX, gDefaultDPIX);
    cinfo.Y_density = density(params.DPIY, gDefaultDPIY);
    setDctMethod(cinfo, params.JPEG_DCTMETHOD);
    if (params.JPEG_OPTIMALHUFFMAN)
        cinfo.optimize_coding = TRUE;
    cinfo.smoothing_factor = std::clamp(params.JPEG_SMOOTH, 0, 100);
    // TRUE caps the quantiser steps at 255, the baseline limit.
    jpeg_set_quality(&cinfo, params.JPEG_QUALITY, TRUE);
    // The library turns the JFIF header off for CMYK, so it is switched back on here.
    if (params.JPEG_COLORSPACE == TIOJPEGColorspace::ioJPEG_CMYK)
        cinfo.write_JFIF_header = TRUE;
    // The script depends on the component count and colour space, both settled by now.
    if (params.JPEG_PROGRESSIVE)
        jpeg_simple_progression(&cinfo);
}

} // namespace pelmora
