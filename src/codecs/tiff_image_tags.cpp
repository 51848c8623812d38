/*
 * Translates a finished TIFFImagePlan into directory entries, in two calls placed before and after
 * the image data. Layout tags are derived from the plan rather than the request, because the plan
 * may have fallen back to another compression or layout; names, positions, page numbers and
 * metadata blocks come from the params record. JPEG images take separate paths for sample count
 * and colour model, since their data is not made of the rows that rowKind describes.
 */
#include "codecs/tiff_image_tags.h"

#include "codecs/pixel_profile.h"
#include "codecs/tiff_row_preparation.h"
#include "codecs/tiff_tag_numbers.h"
#include "codecs/xmp_packet_edit.h"

#include <vector>

namespace pelmora {

namespace {

// ExtraSamples value: the alpha sample is written as it is stored, not premultiplied.
constexpr uint16_t kUnassociatedAlpha = 2;

// JPEG data is counted by its photometric code, so RGB and YCbCr both give 3.
int samplesPerPixel(const TIFFImagePlan& plan)
{
    if (!plan.isJpeg())
        return TIFFSamplesPerPixel(plan);
    switch (plan.photometric) {
    case TIFFPhotometric::Grey:
        return 1;
    case TIFFPhotometric::Cmyk:
        return 4;
    default:
        return 3;
    }
}

uint16_t bitsPerSample(const TIFFImagePlan& plan)
{
    switch (plan.rowKind) {
    case TIFFRowKind::Bilevel:
        return 1;
    case TIFFRowKind::Grey16:
    case TIFFRowKind::Rgb48:
    case TIFFRowKind::Rgb48Differenced:
        return 16;
    case TIFFRowKind::Indexed:
        // A grey JPEG image also has row kind Indexed, although no quantizer is involved, and its
        // samples are 8 bits.
        return static_cast<uint16_t>(plan.isJpeg() ? 8 : plan.bitsPerSample);
    default:
        return 8;
    }
}

void addRational(TIFFEntryList& ifd, uint16_t tag, int position)
{
    constexpr uint32_t kScale = 10000;
    // The fraction has a fixed denominator: position 3 is stored as 30000/10000. Position 0 adds
    // no tag.
    if (position != 0)
        ifd.addRational(tag, static_cast<uint32_t>(position) * kScale, kScale);
}

void addPageNumber(TIFFEntryList& ifd, const TIOParamsVals& params)
{
    // The tag holds number and count as a pair, so it is left out only when both are negative.
    if (params.TIFF_PAGENUMBER < 0 && params.TIFF_PAGECOUNT < 0)
        return;
    const uint16_t values[2] = {static_cast<uint16_t>(params.TIFF_PAGENUMBER),
        static_cast<uint16_t>(params.TIFF_PAGECOUNT)};
    ifd.addShortArray(kTagPageNumber, values);
}

void addFaxOptions(TIFFEntryList& ifd, const TIFFImagePlan& plan)
{
    // Bit 0 of T4Options marks two-dimensional coding. The kTiffCcittRle coding gets neither
    // options tag.
    if (plan.compression == kTiffT4)
        ifd.addLong(kTagT4Options, plan.twoDimensional ? 1 : 0);
    if (plan.compression == kTiffT6)
        ifd.addLong(kTagT6Options, 0);
}

// Tag 33723 counts LONGs; the record block is padded with zeros to whole LONGs.
void addIptc(TIFFEntryList& ifd, const TIOParamsVals& params)
{
    if (params.IPTC_Info.Count() == 0)
        return;
    std::vector<uint8_t> block = params.IPTC_Info.SaveToTiffBlock();
    // Rounded up: a block of 10 bytes gives 13 / 4 = 3 LONGs and is padded to 12 bytes.
    const size_t longs = (block.size() + 3) / 4;
    block.resize(longs * 4);
    ifd.addValue(kTagIptc, TIFFFieldType::Long, static_cast<uint32_t>(longs), block);
}

// What kind of data the strips hold, as a colour profile would describe it.
TIEColourModel writtenColour(const TIFFImagePlan& plan)
{
    switch (plan.rowKind) {
    case TIFFRowKind::Grey16:
        return TIEColourModel::Grey;
    case TIFFRowKind::Rgb:
    case TIFFRowKind::RgbAlpha:
    case TIFFRowKind::RgbDifferenced:
    case TIFFRowKind::Rgb48:
    case TIFFRowKind::Rgb48Differenced:
        return TIEColourModel::Rgb;
    case TIFFRowKind::Cmyk:
        return TIEColourModel::Cmyk;
    case TIFFRowKind::Indexed:
        // Palette indexes count as RGB because the colours they select in the ColorMap are RGB.
        return plan.photometric == TIFFPhotometric::Grey ? TIEColourModel::Grey
                                                         : TIEColourModel::Rgb;
    default:
        break; // bilevel, and CMYK or CIELab made from RGB by formula
    }
    return TIEColourModel::Unknown;
}

TIEColourModel writtenJpegColour(const TIFFImagePlan& plan)
{
    // JPEG is encoded from 24-bit data, so its CMYK is made by conversion and, as in
    // writtenColour, is reported as Unknown.
    switch (plan.photometric) {
    case TIFFPhotometric::Grey:
        return TIEColourModel::Grey;
    case TIFFPhotometric::Cmyk:
        return TIEColourModel::Unknown;
    default:
        return TIEColourModel::Rgb;
    }
}

void addBlocks(TIFFEntryList& ifd, const TIFFImagePlan& plan, const TIOParamsVals& params)
{
    addIptc(ifd, params);
    // A TIFF file has room for the whole packet, including what a JPEG source had to put into
    // extension blocks.
    const std::string xmp = WholeXmpPacket(params);
    if (!xmp.empty())
        ifd.addBlob(kTagXmp, TIFFFieldType::Byte,
            std::span(reinterpret_cast<const uint8_t*>(xmp.data()), xmp.size()));
    if (params.ImagingAnnot && !params.ImagingAnnot->data.empty())
        ifd.addBlob(kTagImagingAnnotation, TIFFFieldType::Byte, params.ImagingAnnot->data);
    // The profile is chosen for the colour model of the data as written, which may differ from
    // that of the source image. An empty result adds no tag.
    const std::vector<uint8_t> profile = IEProfileForWrittenPixelsWithoutInterop(
        params, plan.isJpeg() ? writtenJpegColour(plan) : writtenColour(plan));
    if (!profile.empty())
        ifd.addBlob(kTagIccProfile, TIFFFieldType::Undefined, profile);
}

// All reds, then all greens, then all blues, 8-bit values scaled to 16 bits.
void addColorMap(TIFFEntryList& ifd, const TIFFImagePlan& plan)
{
    if (plan.photometric != TIFFPhotometric::Palette || !plan.quantizer)
        return;
    const std::vector<TRGB>& palette = plan.quantizer->Palette();
    // The factor 257 covers the full 16-bit range: 255 becomes 65535 and 128 becomes 32896, while
    // 256 would stop at 65280.
    std::vector<uint16_t> map;
    for (auto channel : {&TRGB::r, &TRGB::g, &TRGB::b})
        for (const TRGB& c : palette)
            map.push_back(static_cast<uint16_t>(c.*channel * 257));
    ifd.addShortArray(kTagColorMap, map);
}

} // namespace

void WriteTIFFImageTags(TIFFEntryList& ifd, const TIFFImagePlan& plan, const TIOParamsVals& params)
{
    ifd.addLong(kTagImageWidth, static_cast<uint32_t>(plan.bitmap->Width()));
    ifd.addLong(kTagImageLength, static_cast<uint32_t>(plan.bitmap->Height()));
    // BitsPerSample holds one value for each sample, so a YCbCr JPEG image gets 8, 8, 8.
    const std::vector<uint16_t> bits(
        static_cast<size_t>(samplesPerPixel(plan)), bitsPerSample(plan));
    ifd.addShortArray(kTagBitsPerSample, bits);
    ifd.addShort(kTagCompression, plan.compression);
    ifd.addShort(kTagPhotometric, TIFFPhotometricTag(plan));
    ifd.addAscii(kTagDocumentName, params.TIFF_DOCUMENTNAME);
    if (plan.isFax()) {
        ifd.addShort(kTagFillOrder, static_cast<uint16_t>(plan.fillOrder));
        ifd.addShort(kTagPlanarConfiguration, 1);
        ifd.addShort(kTagCleanFaxData, 0);
    }
}

void WriteTIFFTrailingTags(
    TIFFEntryList& ifd, const TIFFImagePlan& plan, const TIOParamsVals& params)
{
    ifd.addShort(kTagSamplesPerPixel, static_cast<uint16_t>(samplesPerPixel(plan)));
    // Tells a reader that the sample after the colours is alpha and that the colours were not
    // multiplied by it.
    if (plan.alpha)
        ifd.addShort(kTagExtraSamples, kUnassociatedAlpha);
    // Must agree with the rows: a reader adds the left neighbour back only when this tag says so.
    if (plan.predictor == 2)
        ifd.addShort(kTagPredictor, 2);
    ifd.addAscii(kTagPageName, params.TIFF_PAGENAME);
    addRational(ifd, kTagXPosition, params.TIFF_XPOS);
    addRational(ifd, kTagYPosition, params.TIFF_YPOS);
    addFaxOptions(ifd, plan);
    ifd.addLong(kTagNewSubfileType, 0);
    addPageNumber(ifd, params);
    addBlocks(ifd, plan, params);
    addColorMap(ifd, plan);
}

} // namespace pelmora
