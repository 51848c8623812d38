/*
 * Reads and changes the rating and label of an XMP packet through the XMP toolkit's function
 * table; a false answer from the toolkit becomes a CorruptData exception instead of a partial
 * result.
 */
#include "codecs/xmp_decisions_edit.h"

#include "core/pelmora_error.h"

namespace pelmora {

XmpDecisionFields ReadXmpDecisions(const std::string& packet)
{
    XmpDecisionFields fields;
    if (!XmpToolkit().readDecisions(packet, fields))
        throw PelmoraError(ErrorCode::CorruptData, "the XMP data cannot be read");
    return fields;
}

std::string SetXmpDecisions(const std::string& packet, const XmpDecisionFields& fields)
{
    std::string out;
    if (!XmpToolkit().setDecisions(packet, fields, out))
        throw PelmoraError(ErrorCode::CorruptData, "the XMP data cannot be read");
    return out;
}

} // namespace pelmora
