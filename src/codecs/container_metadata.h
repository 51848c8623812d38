#pragma once

#include "core/ie_bitmap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

class TIOParamsVals;

// The metadata blocks the WebP and AVIF writers store beside the picture. These containers
// have no 64 KB segment limit, so nothing is dropped to make the EXIF block fit, and there is
// no EXIF thumbnail: both formats keep their own previews.
struct ContainerMetadata {
    std::vector<uint8_t> exif; // bare TIFF structure; empty unless EXIF_HASEXIF
    std::string xmp;
    std::vector<uint8_t> icc; // the profile that describes the RGB pixels as written
};

// `width` and `height` are the picture's as written, for the EXIF pixel dimensions.
// The picture as both encoders take it, 24-bit RGB (alpha beside it): `bitmap` itself, or a
// converted copy made in `copy`.
const TIEBitmap& containerPixels(const TIEBitmap& bitmap, std::optional<TIEBitmap>& copy);

ContainerMetadata collectContainerMetadata(const TIOParamsVals& params, int width, int height);

} // namespace pelmora
