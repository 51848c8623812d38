#pragma once

#include "codecs/xmp_toolkit_module.h"

#include <string>

namespace pelmora {

// xmp:Rating and xmp:Label of `packet`. Throws PelmoraError(CorruptData) when the packet is not
// readable XMP, and PelmoraError(Unsupported) when the XMP toolkit cannot be loaded.
XmpDecisionFields ReadXmpDecisions(const std::string& packet);

// `packet` (empty for a new one) with xmp:Rating set when `fields.hasRating`, and xmp:Label set
// to `fields.label` (removed when that is empty) when `fields.hasLabel`; every other property
// keeps its meaning.
// Throws like ReadXmpDecisions; the caller's packet is never answered half-edited.
std::string SetXmpDecisions(const std::string& packet, const XmpDecisionFields& fields);

} // namespace pelmora
