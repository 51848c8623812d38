#include "codecs/container_metadata.h"

#include "codecs/exif_standard_buffer_writer.h"
#include "metadata/io_params_vals.h"

#include <cstring>

namespace pelmora {

namespace {

constexpr size_t kIccHeaderSize = 128;

bool wellFormedIcc(const std::vector<uint8_t>& icc)
{
    return icc.size() >= kIccHeaderSize && std::memcmp(icc.data() + 36, "acsp", 4) == 0;
}

} // namespace

ContainerMetadata collectContainerMetadata(const TIOParamsVals& params)
{
    ContainerMetadata blocks;
    if (params.EXIF_HASEXIF)
        blocks.exif = buildExifTIFFStructure(params, ExifWriteOptions {}, ExifThumbnailWriter {});
    blocks.xmp = params.XMP_INFO;
    if (params.InputICC && wellFormedIcc(params.InputICC->data))
        blocks.icc = params.InputICC->data;
    return blocks;
}

} // namespace pelmora
