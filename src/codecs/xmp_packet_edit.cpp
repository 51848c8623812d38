#include "codecs/xmp_packet_edit.h"

#include "codecs/xmp_toolkit_module.h"
#include "core/pelmora_error.h"
#include "core/program_layout.h"
#include "metadata/ie_xmp_jpeg_tag.h"
#include "metadata/io_params_vals.h"

namespace pelmora {

namespace {

constexpr const char* kModuleName = "pelmora_xmp.so";

struct LoadedToolkit {
    const XmpToolkitFunctions* functions = nullptr;
    std::string error; // why the toolkit is not available
};

LoadedToolkit loadToolkit()
{
    LoadedToolkit loaded;
    loaded.functions = ProgramLayout::openModuleTable<XmpToolkitFunctions>(
        kModuleName, PELMORA_XMP_TOOLKIT_TABLE, "the XMP toolkit is not available", loaded.error);
    return loaded;
}

// Loaded on the first packet that needs editing: reading, and writing without the user's
// fields or extended XMP, never load the toolkit.
const XmpToolkitFunctions& toolkit()
{
    static const LoadedToolkit loaded = loadToolkit();
    if (loaded.functions == nullptr)
        throw PelmoraError(ErrorCode::Unsupported, loaded.error);
    return *loaded.functions;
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

} // namespace pelmora
