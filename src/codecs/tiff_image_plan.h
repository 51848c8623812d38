#pragma once

#include "codecs/ie_quantizer.h"
#include "core/ie_bitmap.h"
#include "metadata/io_params_vals.h"

#include <cstdint>
#include <memory>

namespace pelmora {

// How one row of the working bitmap becomes the bytes of a strip row.
enum class TIFFRowKind {
    Bilevel,          // 1-bit rows as stored (inverted for the fax codings)
    Grey16,           // 16-bit grey values
    Rgb,              // R,G,B
    RgbAlpha,         // R,G,B,A
    RgbDifferenced,   // R,G,B, each pixel minus its left neighbour (predictor 2)
    CmykFromRgb,      // converted to C,M,Y,K
    CieLab,           // converted to 8-bit CIELab
    Indexed,          // quantizer palette indexes at bitsPerSample bits (16: index x 257)
    Cmyk,             // C,M,Y,K as stored
    Rgb48,            // R,G,B(,A) 16-bit values (A: the alpha plane x 257)
    Rgb48Differenced, // the same, each sample minus its left neighbour's (predictor 2)
};

// Internal photometric codes; the tag value is derived from them (TIFFPhotometricTag).
enum class TIFFPhotometric {
    WhiteIsZero = 0,
    Grey = 1,
    Rgb = 2,
    Palette = 3,
    Cmyk = 5,
    YCbCr = 6,
    CieLab = 7
};

// TIFF Compression tag values.
enum TIFFCompressionTag : uint16_t {
    kTiffNone = 1,
    kTiffCcittRle = 2,
    kTiffT4 = 3,
    kTiffT6 = 4,
    kTiffLzw = 5,
    kTiffOldJpeg = 6,
    kTiffJpeg = 7,
    kTiffPackBits = 32773,
    kTiffDeflate = 32946,
};

// Everything the writer decided about one image before writing it: the working bitmap, the
// photometric code, the compression actually used and the row layout.
struct TIFFImagePlan {
    const TIEBitmap* bitmap = nullptr; // the caller's bitmap or `copy`
    std::unique_ptr<TIEBitmap> copy;
    TIFFPhotometric photometric = TIFFPhotometric::Rgb;
    uint16_t compression = kTiffNone;
    bool twoDimensional = false; // T.4 two-dimensional coding
    int fillOrder = 1;
    int predictor = 1;
    int bitsPerSample = 8;  // of Indexed and grey rows
    bool alpha = false;     // an alpha sample is written
    bool bigEndian = false; // the structure's byte order, which 16-bit samples follow
    TIFFRowKind rowKind = TIFFRowKind::Rgb;
    std::unique_ptr<TIEQuantizer> quantizer;
    TIFFLZWCompFunc lzw = nullptr;
    int zipCompression = 1;
    // Deflate in strips of about kTIFFStripBytes, with predictor 2 for RGB data (the ZIP2
    // choice), rather than in one strip without a predictor.
    bool deflateInStrips = false;
    int jpegQuality = 80;
    TIOJPEGColorspace jpegColorspace = TIOJPEGColorspace::ioJPEG_YCbCr;

    bool isFax() const { return compression >= kTiffCcittRle && compression <= kTiffT6; }
    bool isJpeg() const { return compression == kTiffOldJpeg || compression == kTiffJpeg; }
};

// Normalises the request in `params` against `bitmap` (TIFF_COMPRESSION, TIFF_PHOTOMETINTEPRET,
// BITSPERSAMPLE and SAMPLESPERPIXEL are written back) and decides the plan:
// - BITSPERSAMPLE = SAMPLESPERPIXEL = 1 gives a 1-bit working copy (threshold at 128); any other
//   request works on 24-bit data, except a 16-bit grey bitmap asked for as 16 bits / 1 sample,
//   a CMYK bitmap (4 x 8-bit CMYK) and a 48-bit bitmap (3 x 16-bit RGB), which are written as
//   they are; JPEG compression always works on 24-bit data;
// - 1 sample of 2..8 or 16 bits asks the quantizer for grey (BlackIsZero) or palette data;
// - the compression falls back as the request allows (fax only for 1-bit data, LZW only with
//   an LZW routine, see the table in the .cpp);
// - horizontal differencing (predictor 2) for 8-bit RGB under LZW and ZIP2, and for 48-bit RGB
//   under LZW and Deflate, where 16-bit samples otherwise compress poorly.
TIFFImagePlan PlanTIFFImage(const TIEBitmap& bitmap, TIOParamsVals& params);

// The PhotometricInterpretation tag value for the plan.
uint16_t TIFFPhotometricTag(const TIFFImagePlan& plan);

} // namespace pelmora
