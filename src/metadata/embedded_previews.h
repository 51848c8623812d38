#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmora {

class TIOParamsVals;

// Forgets every small copy of the picture that came with the file, for a picture that no
// longer looks like it (turned, greyed, corrected): the EXIF thumbnail; the JPEG segments kept
// for writing that hold one (JFXX thumbnails in APP0, FlashPix extension data in APP2, which
// carries the FlashPix preview); and the thumbnail resources of a Photoshop block in APP13,
// whose other resources (IPTC among them) stay.
void IEDropEmbeddedPreviews(TIOParamsVals& params);

// The data of a Photoshop APP13 segment ("Photoshop 3.0", then 8BIM resources) without its
// thumbnail resources; nothing when the segment does not parse as one, so that an unknown
// layout is kept rather than damaged. An empty vector means no resource is left.
std::optional<std::vector<uint8_t>> IEPhotoshopBlockWithoutThumbnails(
    const std::vector<uint8_t>& app13);

} // namespace pelmora
