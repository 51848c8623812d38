#pragma once

#include <string>

namespace pelmora {

// The MD5 digest of `bytes` as 32 upper-case hexadecimal digits: the form in which extended
// XMP names its extension packet, so that a reader can tell the parts of one packet apart.
std::string Md5HexDigest(const std::string& bytes);

} // namespace pelmora
