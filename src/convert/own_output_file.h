#pragma once

#include <string>

namespace pelmora {

// True when `path` is a regular file (not a link) that this program wrote: a picture whose
// EXIF Software names the program (kApplicationTitle, of this version or another). Anything
// else at an output path (a camera's picture, an edited one, a file that cannot be read) is
// someone else's, which the replacing rules keep.
bool IsOwnOutputFile(const std::string& path);

} // namespace pelmora
