#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora {

class TIEStream;
class TIOParamsVals;

// Reads an EXIF standard buffer ("Exif", 0, 0, then a TIFF structure; the payload of a JPEG
// APP1 segment) into `target`: the EXIF fields, EXIF_HASEXIF, and the IFD1 thumbnail turned
// upright into EXIF_Thumbnail. Answers false, changing nothing, when the buffer is not one.
bool LoadEXIFFromStandardBuffer(const uint8_t* buffer, size_t length, TIOParamsVals& target);

// Reads the TIFF structure at the stream position into `target`: the EXIF fields,
// EXIF_HASEXIF, and the thumbnail of IFD0, or of IFD1 when IFD0's is empty or all black,
// turned upright by the orientation found. Always answers true; the stream position is restored.
bool IELoadEXIFFromTIFF(TIEStream& stream, TIOParamsVals& target);

} // namespace pelmora
