#include "convert/output_metadata.h"

#include "codecs/xmp_packet_edit.h"
#include "convert/batch_file_conversion.h"
#include "metadata/exif_source_tags.h"
#include "metadata/io_params_keys.h"
#include "metadata/io_params_vals.h"
#include "metadata/user_description.h"
#include "metadata/xmp_orientation.h"

#include <algorithm>
#include <iterator>

namespace pelmora {

namespace {

bool isAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// UserComment's character code and text: ASCII when it is, else UTF-16 in the byte order the
// EXIF structure will be written in (the source's, or Intel's for a new one).
void setUserComment(TIOParamsVals& params, const std::string& comment)
{
    if (isAscii(comment)) {
        params.EXIF_USERCOMMENTCODE = std::string("ASCII\0\0\0", 8);
        params.EXIF_USERCOMMENT = comment;
        return;
    }
    const bool bigEndian = !params.EXIF_SourceTags.empty() && params.EXIF_SourceTags.bigEndian;
    std::string bytes;
    for (const char16_t unit : SystemTextToWide(comment)) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string {high, low} : std::string {low, high};
    }
    params.EXIF_USERCOMMENTCODE = std::string("UNICODE\0", 8);
    params.EXIF_USERCOMMENT = bytes;
}

// The EXIF tags readers take for the same things as the XMP and IPTC fields the user's fields
// fill: one person, one caption and one comment in every block, not the source's beside the
// user's.
void setExifUserFields(TIOParamsVals& params, const UserExifFields& fields)
{
    if (!fields[1].empty())
        params.EXIF_ARTIST = fields[1];
    if (!fields[3].empty())
        params.EXIF_IMAGEDESCRIPTION = fields[3];
    if (!fields[5].empty())
        setUserComment(params, fields[5]);
}

} // namespace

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
    setExifUserFields(params, fields);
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
        = static_cast<TIOTIFFCompression>(index >= 1 && index <= 11 ? index : 0);
}

const std::array<const char*, 12>& tiffCompressionNames()
{
    static const std::array<const char*, 12> names = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D",
        "G3FAX2D", "G4FAX", "LZW", "OLDJPEG", "JPEG", "PACKBITS", "ZIP", "DEFLATE", "ZIP2"};
    return names;
}

bool isFaxCompressionIndex(int index)
{
    return index >= 1 && index <= 4;
}

} // namespace pelmora
