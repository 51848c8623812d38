#pragma once

#include <string>

namespace pelmora {

// The XMP packet with every orientation property of the TIFF schema set to `orientation`, in
// attribute form (tiff:Orientation="6") and element form (<tiff:Orientation>6</...>), under
// whatever prefix the packet binds to that schema. Everything else is left byte for byte; a
// packet without the property comes back unchanged.
std::string XmpWithOrientation(const std::string& xmp, int orientation);

// The orientation the packet's TIFF schema gives (either form, any prefix bound to it): 1..8,
// or 0 when it gives none or a value outside that range.
int XmpOrientation(const std::string& xmp);

} // namespace pelmora
