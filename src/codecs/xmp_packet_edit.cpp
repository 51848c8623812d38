/*
 * Passes packet edits to the XMP toolkit, but answers the packet itself when there is nothing to
 * edit, so such calls do not load the toolkit's module.
 */
#include "codecs/xmp_packet_edit.h"

#include "codecs/xmp_toolkit_module.h"
#include "metadata/ie_xmp_jpeg_tag.h"
#include "metadata/io_params_vals.h"

namespace pelmora {

std::string SetXmpUserDescription(const std::string& packet, const UserDescription& fields)
{
    if (fields.empty())
        return packet;
    // Initialised by position: the order must follow XmpUserFields, where nearly every member is a
    // string and a swap would compile unnoticed.
    const XmpUserFields xmpFields {fields.copyright, fields.author, fields.title, fields.subject,
        SplitKeywords(fields.keywords), fields.comment};
    return XmpToolkit().setUserFields(packet, xmpFields);
}

std::string MergeExtendedXmp(const std::string& packet, const std::vector<std::string>& extensions)
{
    if (extensions.empty() || packet.empty())
        return packet;
    return XmpToolkit().mergeExtended(packet, extensions);
}

std::string WholeXmpPacket(const TIOParamsVals& params)
{
    // An empty extension means that XMP_INFO is already the whole packet.
    const std::string extension
        = IEExtendedXMPFromJpegTags(params.JPEG_SavedMarkers, params.XMP_INFO);
    return extension.empty() ? params.XMP_INFO : MergeExtendedXmp(params.XMP_INFO, {extension});
}

std::string AddMissingXmpProperties(
    const std::string& packet, const std::vector<XmpPropertyValue>& properties)
{
    if (properties.empty())
        return packet;
    return XmpToolkit().addMissing(packet, properties);
}

} // namespace pelmora
