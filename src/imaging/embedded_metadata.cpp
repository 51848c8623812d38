/*
 * Copies the metadata blocks found in a picture's container into a TIOParamsVals record, handling
 * each kind independently of the others.
 */
#include "imaging/embedded_metadata.h"

#include "metadata/exif_standard_buffer.h"
#include "metadata/io_params_vals.h"
#include "metadata/xmp_text_encoding.h"

#include <cstring>

namespace pelmora {

namespace {

constexpr uint8_t kExifLead[] = {'E', 'x', 'i', 'f', 0, 0};

bool startsWithExifLead(const std::vector<uint8_t>& block)
{
    return block.size() >= sizeof kExifLead
        && std::memcmp(block.data(), kExifLead, sizeof kExifLead) == 0;
}

} // namespace

void IEApplyEmbeddedMetadata(const TIEEmbeddedMetadata& metadata, TIOParamsVals& params)
{
    if (!metadata.exif.empty()) {
        std::vector<uint8_t> buffer;
        // The loader is handed the six-byte lead either way: a bare TIFF structure gets it here, a
        // block that has it is not given a second one.
        if (!startsWithExifLead(metadata.exif))
            buffer.assign(std::begin(kExifLead), std::end(kExifLead));
        buffer.insert(buffer.end(), metadata.exif.begin(), metadata.exif.end());
        // Looked at only after a successful load: an orientation of 6 becomes 1, while 0 or 1
        // stays as it is.
        if (LoadEXIFFromStandardBuffer(buffer.data(), buffer.size(), params)
            && metadata.orientationInContainer && params.EXIF_ORIENTATION > 1)
            params.SetEXIF_Orientation(1);
    }
    if (!metadata.xmp.empty())
        params.XMP_INFO = XmpPacketAsUtf8(metadata.xmp);
    if (!metadata.icc.empty())
        params.GetInputICC().data = metadata.icc;
}

} // namespace pelmora
