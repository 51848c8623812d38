#include "codecs/xmp_decisions_edit.h"

#include "core/pelmora_error.h"
#include "core/program_layout.h"

namespace pelmora {

namespace {

const XmpToolkitFunctions& toolkit()
{
    return ProgramLayout::moduleTable<XmpToolkitFunctions>(
        "pelmora_xmp.so", PELMORA_XMP_TOOLKIT_TABLE, "the XMP toolkit is not available");
}

} // namespace

XmpDecisionFields ReadXmpDecisions(const std::string& packet)
{
    XmpDecisionFields fields;
    if (!toolkit().readDecisions(packet, fields))
        throw PelmoraError(ErrorCode::CorruptData, "the XMP data cannot be read");
    return fields;
}

std::string SetXmpDecisions(const std::string& packet, const XmpDecisionFields& fields)
{
    std::string out;
    if (!toolkit().setDecisions(packet, fields, out))
        throw PelmoraError(ErrorCode::CorruptData, "the XMP data cannot be read");
    return out;
}

} // namespace pelmora
