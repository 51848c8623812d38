#pragma once

#include "imaging/ie_file_format_registry.h"

#include <string>
#include <vector>

namespace pelmora {

// A reader for one ImageMagick coder, named explicitly (e.g. "PNG"): the file's bytes are handed
// to exactly that coder, never to content detection, a delegate program or a URL handler.
// The picture arrives as 24-bit RGB (plus an alpha plane when the file has transparency; CMYK
// pictures are turned into sRGB through their profile); the record gets the file's own depth,
// channel count, palette, resolution and colour profile.
TIEReadFunction IEMagickReader(std::string coder);

// The coders IEMagickReader may be given; every other coder is refused by policy.
const std::vector<std::string>& IEMagickAllowedCoders();

// Whether ImageMagick's policy, as this process set it up, lets a coder read (delegates and
// unlisted coders answer false).
bool IEMagickCoderReadable(const std::string& coder);

} // namespace pelmora
