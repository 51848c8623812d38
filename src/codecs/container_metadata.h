#pragma once

#include <cstdint>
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
ContainerMetadata collectContainerMetadata(const TIOParamsVals& params, int width, int height);

} // namespace pelmora
