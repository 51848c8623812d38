#pragma once

#include "imaging/embedded_metadata.h"
#include "imaging/ie_file_format_registry.h"

#include <functional>

#include <string>
#include <vector>

namespace pelmora {

// A reader for one ImageMagick coder, named explicitly (e.g. "PNG"): the file's bytes are handed
// to exactly that coder, never to content detection, a delegate program or a URL handler.
// The picture arrives as 24-bit RGB (plus an alpha plane when the file has transparency; CMYK
// pictures are turned into sRGB through their profile); the record gets the file's own depth,
// channel count, palette, resolution and colour profile.
// `metadata`, when given, finds the container's EXIF, XMP and ICC blocks in the file's bytes;
// they are put into the record for full reads and metadata-only reads alike.
using TIEMetadataScan = std::function<TIEEmbeddedMetadata(const std::vector<uint8_t>& file)>;
TIEReadFunction IEMagickReader(std::string coder, TIEMetadataScan metadata = {});

// The coders IEMagickReader may be given; every other coder is refused by policy.
const std::vector<std::string>& IEMagickAllowedCoders();

// Whether ImageMagick's policy, as this process set it up, lets a coder read (delegates and
// unlisted coders answer false).
bool IEMagickCoderReadable(const std::string& coder);

} // namespace pelmora
