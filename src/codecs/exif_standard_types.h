#pragma once

#include "codecs/exif_field_rules.h"
#include "metadata/exif_source_tags.h"

#include <cstdint>

namespace pelmora {

// Brings a value carried from a source file to the type and form the standard gives its tag,
// where that keeps what readers make of it: ASCII ends in exactly one zero byte; the version
// and code tags (ExifVersion, FlashpixVersion, InteropVersion, ComponentsConfiguration,
// FileSource, SceneType) are UNDEFINED of their fixed count; a UserComment, GPSProcessingMethod
// or GPSAreaInformation written as ASCII becomes UNDEFINED with the ASCII code; a tag the
// standard makes SHORT but the camera wrote as LONG becomes SHORT when every value fits. Other
// values stay as they are. Answers false for an ASCII value of nothing but zeros, which holds no
// text and is best left out.
// `bigEndian` is the byte order of the value.
[[nodiscard]] bool NormalizeExifValue(
    ExifDirKind dir, uint16_t tag, ExifOutValue& value, bool bigEndian);

} // namespace pelmora
