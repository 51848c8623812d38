/*
 * Turns a save request and a bitmap into one consistent set of decisions for writing a TIFF image.
 * PlanTIFFImage picks a working bitmap, repairs the request against it, then settles photometric
 * code, compression, alpha, predictor and row kind; the order matters because later steps read
 * what earlier ones left. The steps share the plan and the params record, which is changed in
 * place, so the caller gets the adjusted request back. plan.bitmap points to the caller's bitmap
 * or to plan.copy, and a step that replaces the copy must set the pointer again.
 */
#include "codecs/tiff_image_plan.h"

#include "codecs/tiff_lzw_encoder.h"
#include "core/bitmap_alpha.h"

#include <algorithm>

namespace pelmora {

namespace {

using Photometric = TIOTIFFPhotometInterpret;
using Compression = TIOTIFFCompression;

const TRGB kWhite = CreateRGB(255, 255, 255);

// Data without an alpha sample shows the picture laid over white, never the colours hidden
// under its transparent pixels.
std::unique_ptr<TIEBitmap> convertedCopy(const TIEBitmap& bitmap, TIEPixelFormat format)
{
    auto copy = std::make_unique<TIEBitmap>(bitmap);
    // Compositing comes first, while colours and alpha are still side by side: a fully transparent
    // black pixel turns white here and stays white in a 1-bit copy.
    IECompositeAlpha(*copy, kWhite);
    copy->ConvertTo(format);
    return copy;
}

void flattenAlpha(TIFFImagePlan& plan)
{
    if (!IEHasTranslucentAlpha(*plan.bitmap))
        return;
    // plan.bitmap may already be plan.copy. The new copy is finished before the assignment frees
    // the old one, and the pointer must then be moved to it or it would dangle.
    plan.copy = convertedCopy(*plan.bitmap, plan.bitmap->PixelFormat());
    plan.bitmap = plan.copy.get();
}

// The layouts written as they are; everything else is written from 24-bit data.
bool keepsOwnLayout(const TIEBitmap& bitmap, const TIOParamsVals& params)
{
    switch (bitmap.PixelFormat()) {
    case TIEPixelFormat::ie24RGB:
    case TIEPixelFormat::ieCMYK:
    case TIEPixelFormat::ie48RGB:
        return true;
    case TIEPixelFormat::ie16g:
        return params.SAMPLESPERPIXEL == 1 && params.BITSPERSAMPLE == 16;
    default:
        return false;
    }
}

void chooseWorkingBitmap(TIFFImagePlan& plan, const TIEBitmap& bitmap, const TIOParamsVals& params)
{
    plan.bitmap = &bitmap;
    // Tested before the layouts that are kept, so even a CMYK or 48-bit bitmap becomes 1-bit data
    // for this request.
    if (params.BITSPERSAMPLE == 1 && params.SAMPLESPERPIXEL == 1) {
        if (bitmap.PixelFormat() != TIEPixelFormat::ie1g)
            plan.copy = convertedCopy(bitmap, TIEPixelFormat::ie1g);
    } else if (!keepsOwnLayout(bitmap, params)) {
        plan.copy = convertedCopy(bitmap, TIEPixelFormat::ie24RGB);
    }
    if (plan.copy)
        plan.bitmap = plan.copy.get();
}

bool quantizedRequest(const TIOParamsVals& params)
{
    // 1 bit is left out because such a request already has a 1-bit working bitmap. Depths 9 to 15
    // are not taken: 12-bit grey asked of 24-bit data ends as RGB in fitToData.
    const int bits = params.BITSPERSAMPLE;
    return params.SAMPLESPERPIXEL == 1 && ((bits >= 2 && bits <= 8) || bits == 16);
}

// Grey and palette requests: only the byte-oriented compressions survive, and the quantizer
// decides between grey and palette data.
void applyQuantizedRequest(TIFFImagePlan& plan, TIOParamsVals& params)
{
    const TIEPixelFormat format = plan.bitmap->PixelFormat();
    if (!quantizedRequest(params)
        || (format != TIEPixelFormat::ie24RGB && format != TIEPixelFormat::ie16g))
        return;
    // JPEG and the fax codings are replaced here, so PlanTIFFImage does not see a JPEG request
    // once a quantizer is in use.
    const Compression c = params.TIFF_COMPRESSION;
    if (c != Compression::ioTIFF_LZW && c != Compression::ioTIFF_PACKBITS
        && c != Compression::ioTIFF_ZIP)
        params.TIFF_COMPRESSION = Compression::ioTIFF_UNCOMPRESSED;
    if (format == TIEPixelFormat::ie16g) {
        params.TIFF_PHOTOMETINTEPRET = Photometric::ioTIFF_BLACKISZERO;
        return;
    }
    // Flattened first, so the palette is built from the colours as seen over white. 4 bits ask for
    // 16 colours and 8 bits for 256; 16 bits would ask for 65536, which the limit cuts to 256.
    flattenAlpha(plan);
    plan.quantizer
        = std::make_unique<TIEQuantizer>(*plan.bitmap, std::min(1 << params.BITSPERSAMPLE, 256));
    if (plan.quantizer->IsGrey()) {
        params.TIFF_PHOTOMETINTEPRET = Photometric::ioTIFF_BLACKISZERO;
    } else {
        params.TIFF_PHOTOMETINTEPRET = Photometric::ioTIFF_RGBPALETTE;
        // With at most 256 colours an index fits in 8 bits, so a 16-bit palette request drops to
        // 8. Grey keeps its 16 bits.
        params.BITSPERSAMPLE = std::min(params.BITSPERSAMPLE, 8);
    }
}

void setRgb(TIOParamsVals& params, int samples, int bits)
{
    params.TIFF_PHOTOMETINTEPRET = Photometric::ioTIFF_RGB;
    params.SAMPLESPERPIXEL = samples;
    params.BITSPERSAMPLE = bits;
}

// The request made consistent with itself and with the bitmap's layout.
void normaliseRequest(const TIEBitmap& working, TIOParamsVals& params)
{
    // p is a reference, so a change goes into the record and is seen by the tests after it, while
    // isGrey keeps the answer from the start.
    Photometric& p = params.TIFF_PHOTOMETINTEPRET;
    const bool isGrey
        = p == Photometric::ioTIFF_WHITEISZERO || p == Photometric::ioTIFF_BLACKISZERO;
    const bool is48 = working.PixelFormat() == TIEPixelFormat::ie48RGB;
    if (p == Photometric::ioTIFF_RGBPALETTE && params.SAMPLESPERPIXEL > 1)
        p = Photometric::ioTIFF_RGB;
    if (is48)
        setRgb(params, 3, 16);
    if (params.BITSPERSAMPLE > 8 && params.SAMPLESPERPIXEL > 1)
        setRgb(params, 3, 8);
    if (isGrey && params.BITSPERSAMPLE == 8 && params.SAMPLESPERPIXEL == 3)
        p = Photometric::ioTIFF_RGB;
    if (p == Photometric::ioTIFF_RGB && params.SAMPLESPERPIXEL == 1 && params.BITSPERSAMPLE == 1)
        p = Photometric::ioTIFF_BLACKISZERO;
    // No row kind holds YCbCr samples. An old-style JPEG request also becomes RGB here, but gets
    // its final code from jpegPhotometric.
    if (p == Photometric::ioTIFF_YCBCR && params.TIFF_COMPRESSION != Compression::ioTIFF_JPEG)
        p = Photometric::ioTIFF_RGB;
    // Alpha is not taken from the requested sample count; PlanTIFFImage decides it later from the
    // bitmap.
    if (p == Photometric::ioTIFF_RGB && params.SAMPLESPERPIXEL > 3)
        params.SAMPLESPERPIXEL = 3;
    // The 8-bit limit above has just cut a 48-bit image to 3 x 8, since 16 is more than 8, so its
    // own layout is set again.
    if (is48)
        setRgb(params, 3, 16);
    if (working.PixelFormat() == TIEPixelFormat::ieCMYK) {
        p = Photometric::ioTIFF_CMYK;
        params.SAMPLESPERPIXEL = 4;
        params.BITSPERSAMPLE = 8;
    }
}

TIFFPhotometric internalCode(TIOParamsVals& params)
{
    switch (params.TIFF_PHOTOMETINTEPRET) {
    case Photometric::ioTIFF_WHITEISZERO:
    case Photometric::ioTIFF_BLACKISZERO:
        return TIFFPhotometric::Grey;
    case Photometric::ioTIFF_RGBPALETTE:
        return TIFFPhotometric::Palette;
    case Photometric::ioTIFF_CMYK:
        params.SAMPLESPERPIXEL = 4;
        return TIFFPhotometric::Cmyk;
    case Photometric::ioTIFF_CIELAB:
        return TIFFPhotometric::CieLab;
    default:
        return TIFFPhotometric::Rgb;
    }
}

TIFFPhotometric jpegPhotometric(TIFFImagePlan& plan)
{
    switch (plan.jpegColorspace) {
    case TIOJPEGColorspace::ioJPEG_GRAYLEV:
        return TIFFPhotometric::Grey;
    case TIOJPEGColorspace::ioJPEG_YCbCr:
        return TIFFPhotometric::YCbCr;
    case TIOJPEGColorspace::ioJPEG_CMYK:
        return TIFFPhotometric::Cmyk;
    case TIOJPEGColorspace::ioJPEG_YCbCrK:
        // No photometric code stands for YCbCrK, so the encoder's colour space is changed together
        // with the code; the two must agree.
        plan.jpegColorspace = TIOJPEGColorspace::ioJPEG_RGB;
        return TIFFPhotometric::Rgb;
    case TIOJPEGColorspace::ioJPEG_RGB:
        break;
    }
    return TIFFPhotometric::Rgb;
}

// The fax codings code 1-bit rows only; other data falls back to no compression and, as
// 24-bit data, to plain RGB.
void chooseFax(TIFFImagePlan& plan, uint16_t compression, bool twoDimensional)
{
    // plan.compression is set only for 1-bit data; otherwise it keeps its default, kTiffNone. A
    // CMYK or 48-bit bitmap then also keeps its photometric code.
    if (plan.bitmap->PixelFormat() == TIEPixelFormat::ie1g) {
        plan.compression = compression;
        plan.twoDimensional = twoDimensional;
        plan.photometric = TIFFPhotometric::WhiteIsZero;
        return;
    }
    if (plan.bitmap->PixelFormat() == TIEPixelFormat::ie24RGB)
        plan.photometric = TIFFPhotometric::Rgb;
}

void chooseCompression(TIFFImagePlan& plan, const TIOParamsVals& params)
{
    switch (params.TIFF_COMPRESSION) {
    case Compression::ioTIFF_CCITT1D:
        return chooseFax(plan, kTiffCcittRle, false);
    case Compression::ioTIFF_G3FAX1D:
        return chooseFax(plan, kTiffT4, false);
    case Compression::ioTIFF_G3FAX2D:
        return chooseFax(plan, kTiffT4, true);
    case Compression::ioTIFF_G4FAX:
        return chooseFax(plan, kTiffT6, false);
    case Compression::ioTIFF_LZW:
        // A record's own hook first, then the process-wide one; without either, the built-in
        // encoder (asking for LZW must never quietly give an uncompressed file).
        plan.lzw = params.TIFF_LZWCOMPFUNC != nullptr ? params.TIFF_LZWCOMPFUNC
            : DefTIFF_LZWCOMPFUNC != nullptr          ? DefTIFF_LZWCOMPFUNC
                                                      : &TIFFLZWCompress;
        plan.compression = kTiffLzw;
        return;
    case Compression::ioTIFF_OLDJPEG:
    case Compression::ioTIFF_JPEG:
        plan.compression
            = params.TIFF_COMPRESSION == Compression::ioTIFF_JPEG ? kTiffJpeg : kTiffOldJpeg;
        plan.photometric = jpegPhotometric(plan);
        return;
    case Compression::ioTIFF_PACKBITS:
        plan.compression = kTiffPackBits;
        return;
    case Compression::ioTIFF_ZIP:
    case Compression::ioTIFF_DEFLATE:
        plan.compression = kTiffDeflate;
        return;
    case Compression::ioTIFF_ZIP2:
        plan.compression = kTiffDeflate;
        plan.deflateInStrips = true;
        return;
    default:
        plan.compression = kTiffNone;
        return;
    }
}

TIFFRowKind rowKind(const TIFFImagePlan& plan)
{
    switch (plan.bitmap->PixelFormat()) {
    case TIEPixelFormat::ie1g:
        return TIFFRowKind::Bilevel;
    case TIEPixelFormat::ie16g:
        return TIFFRowKind::Grey16;
    case TIEPixelFormat::ieCMYK:
        return TIFFRowKind::Cmyk;
    case TIEPixelFormat::ie48RGB:
        return plan.predictor == 2 ? TIFFRowKind::Rgb48Differenced : TIFFRowKind::Rgb48;
    default:
        break;
    }
    switch (plan.photometric) {
    case TIFFPhotometric::Grey:
    case TIFFPhotometric::Palette:
        return TIFFRowKind::Indexed;
    case TIFFPhotometric::Cmyk:
        return TIFFRowKind::CmykFromRgb;
    case TIFFPhotometric::CieLab:
        return TIFFRowKind::CieLab;
    default:
        break;
    }
    // Alpha is tested before the predictor because 24-bit rows with alpha have no differenced
    // kind.
    if (plan.alpha)
        return TIFFRowKind::RgbAlpha;
    return plan.predictor == 2 ? TIFFRowKind::RgbDifferenced : TIFFRowKind::Rgb;
}

// A 24-bit image is written as grey or palette data only from the quantizer's indexes, and
// a 1-bit one only as black-and-white data.
TIFFPhotometric fitToData(const TIFFImagePlan& plan, TIFFPhotometric code, TIOParamsVals& params)
{
    const TIEPixelFormat format = plan.bitmap->PixelFormat();
    if (format == TIEPixelFormat::ie1g)
        return TIFFPhotometric::Grey;
    const bool indexed = code == TIFFPhotometric::Grey || code == TIFFPhotometric::Palette;
    if (format == TIEPixelFormat::ie24RGB && indexed && !plan.quantizer) {
        // Reached, for example, by a grey request of 2 samples at 8 bits. Writing 3 x 8 back lets
        // the predictor test in PlanTIFFImage match the data.
        setRgb(params, 3, 8);
        return TIFFPhotometric::Rgb;
    }
    return code;
}

} // namespace

TIFFImagePlan PlanTIFFImage(const TIEBitmap& bitmap, TIOParamsVals& params)
{
    TIFFImagePlan plan;
    chooseWorkingBitmap(plan, bitmap, params);
    applyQuantizedRequest(plan, params);
    normaliseRequest(*plan.bitmap, params);
    const bool jpeg = params.TIFF_COMPRESSION == Compression::ioTIFF_JPEG
        || params.TIFF_COMPRESSION == Compression::ioTIFF_OLDJPEG;
    if (jpeg && plan.bitmap->PixelFormat() != TIEPixelFormat::ie24RGB) {
        plan.copy = convertedCopy(*plan.bitmap, TIEPixelFormat::ie24RGB);
        plan.bitmap = plan.copy.get();
    }
    plan.photometric = fitToData(plan, internalCode(params), params);
    plan.bitsPerSample
        = plan.bitmap->PixelFormat() == TIEPixelFormat::ie16g ? 16 : params.BITSPERSAMPLE;
    plan.fillOrder = params.TIFF_FILLORDER;
    plan.zipCompression = params.TIFF_ZIPCOMPRESSION;
    plan.jpegQuality = params.TIFF_JPEGQUALITY;
    plan.jpegColorspace = params.TIFF_JPEGCOLORSPACE;
    // Must follow the lines above: jpegPhotometric reads the JPEG colour space and may change it,
    // and both the JPEG and fax choices can overwrite the photometric code.
    chooseCompression(plan, params);
    if (plan.isJpeg())
        plan.bitsPerSample = 8;
    const bool rgb24 = plan.bitmap->PixelFormat() == TIEPixelFormat::ie24RGB
        && plan.photometric == TIFFPhotometric::Rgb;
    const bool rgb48 = plan.bitmap->PixelFormat() == TIEPixelFormat::ie48RGB;
    // Every lossless compression holds the alpha sample (the fax choices write 24-bit data
    // uncompressed); JPEG data cannot.
    const uint16_t c = plan.compression;
    plan.alpha = (rgb24 || rgb48)
        && (c == kTiffNone || c == kTiffLzw || c == kTiffPackBits || c == kTiffDeflate)
        && IEHasTranslucentAlpha(*plan.bitmap);
    // Without an alpha sample the translucent pixels are blended now. The pixel format stays the
    // same, so rgb24 and rgb48 still hold.
    if (!plan.alpha)
        flattenAlpha(plan);
    // This asks for any alpha channel, not just a translucent one, so 24-bit data with an alpha
    // sample keeps predictor 1.
    if ((c == kTiffLzw || plan.deflateInStrips) && params.BITSPERSAMPLE == 8
        && params.SAMPLESPERPIXEL == 3 && rgb24 && !plan.bitmap->HasAlphaChannel())
        plan.predictor = 2;
    if ((c == kTiffLzw || c == kTiffDeflate)
        && plan.bitmap->PixelFormat() == TIEPixelFormat::ie48RGB)
        plan.predictor = 2;
    // Comes last, since it depends on the final photometric code, alpha and predictor.
    plan.rowKind = rowKind(plan);
    // Returning by value keeps plan.bitmap valid, as moving the unique_ptr leaves the copy where
    // it is on the heap. If no copy was made, the caller's bitmap must outlive the plan.
    return plan;
}

// The internal codes cannot simply be cast to tag values: CieLab is 7 as a code but 8 in the tag.
// For 1-bit data only the fax choice, WhiteIsZero, gives 0.
uint16_t TIFFPhotometricTag(const TIFFImagePlan& plan)
{
    if (plan.bitmap->PixelFormat() == TIEPixelFormat::ie1g)
        return plan.photometric == TIFFPhotometric::WhiteIsZero ? 0 : 1;
    switch (plan.photometric) {
    case TIFFPhotometric::Grey:
        return 1;
    case TIFFPhotometric::Palette:
        return 3;
    case TIFFPhotometric::Cmyk:
        return 5;
    case TIFFPhotometric::YCbCr:
        return 6;
    case TIFFPhotometric::CieLab:
        return 8;
    default:
        return 2;
    }
}

} // namespace pelmora
