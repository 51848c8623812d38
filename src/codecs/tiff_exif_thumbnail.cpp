/*
 * Wraps the thumbnail step in a lambda that captures nothing: it describes the place for the new
 * directory in a TIFFImageTarget and leaves encoding, tags and linking to one TIFFWriteImage call.
 */
#include "codecs/tiff_exif_thumbnail.h"

#include "codecs/tiff_writer.h"
#include "metadata/io_params_vals.h"

namespace pelmora {

ExifThumbnailWriter TIFFExifThumbnailWriter()
{
    return [](TIEStream& stream, TProgressRec& progress, const TIOParamsVals& record,
               int64_t ifd0NextField, bool bigEndian) {
        TIOParamsVals thumbnailParams;
        thumbnailParams.SetImageIndex(1);
        thumbnailParams.TIFF_COMPRESSION = TIOTIFFCompression::ioTIFF_OLDJPEG;
        TIFFImageTarget target;
        target.insertion = true;
        target.bigEndian = bigEndian;
        target.base = 0;
        // The link position comes in as an argument, so the point is filled in directly.
        target.point.found = true;
        target.point.bigEndian = bigEndian;
        target.point.patchPosition = ifd0NextField;
        target.point.nextOffset = 0;
        target.point.directoryCount = 1;
        TIFFWriteImage(stream, target, record.EXIF_Thumbnail.get(), thumbnailParams, progress);
    };
}

} // namespace pelmora
