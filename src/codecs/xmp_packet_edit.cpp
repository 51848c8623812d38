#include "codecs/xmp_packet_edit.h"

#include "codecs/xmp_toolkit_module.h"
#include "core/program_layout.h"
#include "metadata/ie_xmp_jpeg_tag.h"
#include "metadata/io_params_vals.h"

namespace pelmora {

namespace {

// Loaded on the first packet that needs editing: reading, and writing without the user's
// fields or extended XMP, never load the toolkit.
const XmpToolkitFunctions& toolkit()
{
    return ProgramLayout::moduleTable<XmpToolkitFunctions>(
        "pelmora_xmp.so", PELMORA_XMP_TOOLKIT_TABLE, "the XMP toolkit is not available");
}

} // namespace

std::string SetXmpUserDescription(const std::string& packet, const UserDescription& fields)
{
    if (fields.empty())
        return packet;
    const XmpUserFields xmpFields {fields.copyright, fields.author, fields.title, fields.subject,
        SplitKeywords(fields.keywords), fields.comment};
    return toolkit().setUserFields(packet, xmpFields);
}

std::string MergeExtendedXmp(const std::string& packet, const std::vector<std::string>& extensions)
{
    if (extensions.empty() || packet.empty())
        return packet;
    return toolkit().mergeExtended(packet, extensions);
}

std::string WholeXmpPacket(const TIOParamsVals& params)
{
    const std::string extension
        = IEExtendedXMPFromJpegTags(params.JPEG_SavedMarkers, params.XMP_INFO);
    return extension.empty() ? params.XMP_INFO : MergeExtendedXmp(params.XMP_INFO, {extension});
}

std::string AddMissingXmpProperties(
    const std::string& packet, const std::vector<XmpPropertyValue>& properties)
{
    if (properties.empty())
        return packet;
    return toolkit().addMissing(packet, properties);
}

} // namespace pelmora
