#include "codecs/tiff_image_tags.h"

#include "codecs/tiff_row_preparation.h"
#include "codecs/tiff_tag_numbers.h"

#include <cstring>
#include <vector>

namespace pelmora {

namespace {

// ExtraSamples value: the alpha sample is written as it is stored, not premultiplied.
constexpr uint16_t kUnassociatedAlpha = 2;
constexpr size_t kIccHeaderSize = 128;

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
        return 16;
    case TIFFRowKind::Indexed:
        return static_cast<uint16_t>(plan.isJpeg() ? 8 : plan.bitsPerSample);
    default:
        return 8;
    }
}

void addRational(TIFFEntryList& ifd, uint16_t tag, int position)
{
    constexpr uint32_t kScale = 10000;
    if (position != 0)
        ifd.addRational(tag, static_cast<uint32_t>(position) * kScale, kScale);
}

void addPageNumber(TIFFEntryList& ifd, const TIOParamsVals& params)
{
    if (params.TIFF_PAGENUMBER < 0 && params.TIFF_PAGECOUNT < 0)
        return;
    const uint16_t values[2] = {static_cast<uint16_t>(params.TIFF_PAGENUMBER),
        static_cast<uint16_t>(params.TIFF_PAGECOUNT)};
    ifd.addShortArray(kTagPageNumber, values);
}

void addFaxOptions(TIFFEntryList& ifd, const TIFFImagePlan& plan)
{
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
    const size_t longs = (block.size() + 3) / 4;
    block.resize(longs * 4);
    ifd.addValue(kTagIptc, TIFFFieldType::Long, static_cast<uint32_t>(longs), block);
}

bool validIccProfile(const std::vector<uint8_t>& icc)
{
    return icc.size() >= kIccHeaderSize && std::memcmp(icc.data() + 36, "acsp", 4) == 0;
}

void addBlocks(TIFFEntryList& ifd, const TIOParamsVals& params)
{
    addIptc(ifd, params);
    const std::string& xmp = params.XMP_INFO;
    if (!xmp.empty())
        ifd.addBlob(kTagXmp, TIFFFieldType::Byte,
            std::span(reinterpret_cast<const uint8_t*>(xmp.data()), xmp.size()));
    if (params.ImagingAnnot && !params.ImagingAnnot->data.empty())
        ifd.addBlob(kTagImagingAnnotation, TIFFFieldType::Byte, params.ImagingAnnot->data);
    if (params.InputICC && validIccProfile(params.InputICC->data))
        ifd.addBlob(kTagIccProfile, TIFFFieldType::Undefined, params.InputICC->data);
}

// All reds, then all greens, then all blues, 8-bit values scaled to 16 bits.
void addColorMap(TIFFEntryList& ifd, const TIFFImagePlan& plan)
{
    if (plan.photometric != TIFFPhotometric::Palette || !plan.quantizer)
        return;
    const std::vector<TRGB>& palette = plan.quantizer->Palette();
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
    if (plan.alpha)
        ifd.addShort(kTagExtraSamples, kUnassociatedAlpha);
    if (plan.predictor == 2)
        ifd.addShort(kTagPredictor, 2);
    ifd.addAscii(kTagPageName, params.TIFF_PAGENAME);
    addRational(ifd, kTagXPosition, params.TIFF_XPOS);
    addRational(ifd, kTagYPosition, params.TIFF_YPOS);
    addFaxOptions(ifd, plan);
    ifd.addLong(kTagNewSubfileType, 0);
    addPageNumber(ifd, params);
    addBlocks(ifd, params);
    addColorMap(ifd, plan);
}

} // namespace pelmora
