#include "convert/output_metadata.h"

#include "convert/batch_file_conversion.h"
#include "metadata/io_params_keys.h"
#include "metadata/io_params_vals.h"

#include <iterator>

namespace pelmora {

void applyOutputMetadata(TIOParamsVals& params, bool dropExif, const UserExifFields& fields)
{
    if (dropExif)
        params.ResetInfo();
    else if (params.EXIF_Thumbnail)
        params.EXIF_Thumbnail->FreeImage();
    params.EXIF_SOFTWARE = kApplicationTitle;
    params.EXIF_COPYRIGHT = fields[0];
    std::u16string* xpFields[] = {&params.EXIF_XPAUTHOR, &params.EXIF_XPTITLE,
        &params.EXIF_XPSUBJECT, &params.EXIF_XPKEYWORDS, &params.EXIF_XPCOMMENT};
    for (size_t i = 0; i < std::size(xpFields); ++i)
        *xpFields[i] = SystemTextToWide(fields[i + 1]);
    params.EXIF_HASEXIF = true;
}

void applyTiffRgbData(TIOParamsVals& params)
{
    params.TIFF_PHOTOMETINTEPRET = TIOTIFFPhotometInterpret::ioTIFF_RGB;
}

void applyTiffCompressionIndex(TIOParamsVals& params, int index)
{
    params.TIFF_COMPRESSION
        = static_cast<TIOTIFFCompression>(index >= 1 && index <= 10 ? index : 0);
}

} // namespace pelmora
