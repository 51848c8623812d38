#pragma once

#include <string>

namespace pelmora {

// The XMP packet in UTF-8. JPEG and TIFF files must hold their packet in UTF-8, yet some
// writers store UTF-16 or UTF-32, which several readers (exiv2 among them) then fail to parse
// and which every byte-level edit of the packet misses. The encoding is told by the packet's
// first character, '<' or a byte-order mark, as the XMP packet wrapper defines; the byte-order
// mark of the wrapper's `begin` attribute becomes UTF-8's with the rest. A packet that is
// UTF-8 already, or whose text does not decode, is answered unchanged.
std::string XmpPacketAsUtf8(const std::string& packet);

} // namespace pelmora
