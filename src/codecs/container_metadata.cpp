#include "codecs/container_metadata.h"

#include "codecs/exif_standard_buffer_writer.h"
#include "codecs/pixel_profile.h"
#include "codecs/xmp_packet_edit.h"
#include "metadata/io_params_vals.h"

namespace pelmora {

const TIEBitmap& containerPixels(const TIEBitmap& bitmap, std::optional<TIEBitmap>& copy)
{
    if (bitmap.PixelFormat() == TIEPixelFormat::ie24RGB || bitmap.IsEmpty())
        return bitmap;
    copy.emplace(bitmap);
    copy->ConvertTo24Bit();
    return *copy;
}

ContainerMetadata collectContainerMetadata(const TIOParamsVals& params, int width, int height)
{
    ContainerMetadata blocks;
    if (params.EXIF_HASEXIF) {
        ExifWriteOptions options;
        options.imageWidth = width;
        options.imageHeight = height;
        blocks.exif = buildExifTIFFStructure(params, options, ExifThumbnailWriter {});
    }
    blocks.xmp = WholeXmpPacket(params);
    // Both containers hold RGB pictures only.
    blocks.icc = IEProfileForWrittenPixels(params, TIEColourModel::Rgb);
    return blocks;
}

} // namespace pelmora
