#pragma once

#include <string>

namespace pelmora {

// The XMP packet with every orientation property of the TIFF schema set to `orientation`, in
// attribute form (tiff:Orientation="6") and element form (<tiff:Orientation>6</...>), under
// whatever prefix the packet binds to that schema. Everything else is left byte for byte; a
// packet without the property comes back unchanged.
std::string XmpWithOrientation(const std::string& xmp, int orientation);

} // namespace pelmora
