#include "convert/output_metadata.h"

#include "codecs/xmp_packet_edit.h"
#include "convert/batch_file_conversion.h"
#include "metadata/io_params_keys.h"
#include "metadata/io_params_vals.h"
#include "metadata/user_description.h"
#include "metadata/xmp_orientation.h"

#include <iterator>

namespace pelmora {

void applyOutputMetadata(TIOParamsVals& params, bool dropExif, const UserExifFields& fields)
{
    if (dropExif)
        params.ResetInfo();
    else if (params.EXIF_Thumbnail)
        params.EXIF_Thumbnail->FreeImage();
    params.EXIF_SOFTWARE = kApplicationTitle;
    // A field left empty keeps what the source said: an empty box is no instruction to erase
    // the photographer's copyright or title.
    if (!fields[0].empty())
        params.EXIF_COPYRIGHT = fields[0];
    std::u16string* xpFields[] = {&params.EXIF_XPAUTHOR, &params.EXIF_XPTITLE,
        &params.EXIF_XPSUBJECT, &params.EXIF_XPKEYWORDS, &params.EXIF_XPCOMMENT};
    for (size_t i = 0; i < std::size(xpFields); ++i)
        if (!fields[i + 1].empty())
            *xpFields[i] = SystemTextToWide(fields[i + 1]);
    params.EXIF_HASEXIF = true;
    // Most catalogues read XMP first and IPTC next: a title given here must not lose to the
    // source's old one there.
    const UserDescription description {
        fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    params.XMP_INFO = SetXmpUserDescription(params.XMP_INFO, description);
    SetIptcUserDescription(params.IPTC_Info, description);
    // Some readers take the XMP orientation before the EXIF tag: an old one left in the packet
    // would turn the output another way than its EXIF says.
    const int orientation = params.EXIF_ORIENTATION;
    params.XMP_INFO = XmpWithOrientation(
        params.XMP_INFO, orientation >= 1 && orientation <= 8 ? orientation : 1);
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

const std::array<const char*, 11>& tiffCompressionNames()
{
    static const std::array<const char*, 11> names = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D",
        "G3FAX2D", "G4FAX", "LZW", "OLDJPEG", "JPEG", "PACKBITS", "ZIP", "DEFLATE"};
    return names;
}

bool isFaxCompressionIndex(int index)
{
    return index >= 1 && index <= 4;
}

} // namespace pelmora
