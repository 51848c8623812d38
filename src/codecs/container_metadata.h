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

// Both containers store their pixels upright. Browsers and several decoders ignore an
// orientation in a WebP's EXIF, and AVIF readers disagree on the container's turn and mirror
// properties; pixels that already stand upright look the same in all of them, and cost no
// quality since the picture is coded afresh anyway.
//
// The picture as both encoders take it, 24-bit RGB (alpha beside it), turned upright by
// `orientation` (EXIF values; 0, 1 or anything outside 1..8 means upright already): `bitmap`
// itself, or a converted copy made in `copy`.
const TIEBitmap& containerPixels(
    const TIEBitmap& bitmap, int orientation, std::optional<TIEBitmap>& copy);

// The blocks for pixels written by containerPixels: EXIF and XMP say orientation 1 wherever
// they say one at all. The IPTC records' values join the XMP packet where it lacks them. `width`
// and `height` are the picture's as written, for the EXIF pixel dimensions. The record is left as
// it was.
ContainerMetadata collectContainerMetadata(TIOParamsVals& params, int width, int height);

} // namespace pelmora
