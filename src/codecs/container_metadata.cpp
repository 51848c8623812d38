#include "codecs/container_metadata.h"

#include "codecs/exif_standard_buffer_writer.h"
#include "codecs/iptc_in_xmp.h"
#include "codecs/pixel_profile.h"
#include "codecs/xmp_packet_edit.h"
#include "metadata/exif_orientation.h"
#include "metadata/io_params_vals.h"
#include "metadata/xmp_orientation.h"

namespace pelmora {

namespace {

bool turnsOrMirrors(int orientation)
{
    return orientation >= 2 && orientation <= 8;
}

// The EXIF block of the upright pixels; the record's orientation is put back afterwards, even
// when the block cannot be built.
std::vector<uint8_t> uprightExif(TIOParamsVals& params, int width, int height)
{
    struct Restore {
        TIOParamsVals& params;
        int exif = params.EXIF_ORIENTATION;
        int tiff = params.TIFF_ORIENTATION;
        ~Restore()
        {
            params.EXIF_ORIENTATION = exif;
            params.TIFF_ORIENTATION = tiff;
        }
    } restore {params};
    if (turnsOrMirrors(params.EXIF_ORIENTATION))
        params.SetEXIF_Orientation(1);
    ExifWriteOptions options;
    options.imageWidth = width;
    options.imageHeight = height;
    return buildExifTIFFStructure(params, options, ExifThumbnailWriter {});
}

} // namespace

const TIEBitmap& containerPixels(
    const TIEBitmap& bitmap, int orientation, std::optional<TIEBitmap>& copy)
{
    const bool convert = bitmap.PixelFormat() != TIEPixelFormat::ie24RGB;
    if (bitmap.IsEmpty() || (!convert && !turnsOrMirrors(orientation)))
        return bitmap;
    copy.emplace(bitmap);
    if (convert)
        copy->ConvertTo24Bit();
    IEAdjustEXIFOrientation(*copy, orientation);
    return *copy;
}

ContainerMetadata collectContainerMetadata(TIOParamsVals& params, int width, int height)
{
    ContainerMetadata blocks;
    if (params.EXIF_HASEXIF)
        blocks.exif = uprightExif(params, width, height);
    // Neither container holds IPTC: its values travel in the XMP packet.
    blocks.xmp = XmpWithOrientation(XmpWithIptcValues(WholeXmpPacket(params), params.IPTC_Info), 1);
    // Both containers hold RGB pictures only.
    blocks.icc = IEProfileForWrittenPixels(params, TIEColourModel::Rgb);
    return blocks;
}

} // namespace pelmora
