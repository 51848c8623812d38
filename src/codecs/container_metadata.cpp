#include "codecs/container_metadata.h"

#include "codecs/exif_standard_buffer_writer.h"
#include "codecs/pixel_profile.h"
#include "metadata/io_params_vals.h"

namespace pelmora {

ContainerMetadata collectContainerMetadata(const TIOParamsVals& params)
{
    ContainerMetadata blocks;
    if (params.EXIF_HASEXIF)
        blocks.exif = buildExifTIFFStructure(params, ExifWriteOptions {}, ExifThumbnailWriter {});
    blocks.xmp = params.XMP_INFO;
    // Both containers hold RGB pictures only.
    blocks.icc = IEProfileForWrittenPixels(params, TIEColourModel::Rgb);
    return blocks;
}

} // namespace pelmora
