#pragma once

namespace pelmora {

class TIEStream;
class TIOParamsVals;

// How deep CIFF sub-heaps may nest, and how many records one file may make us examine.
inline constexpr int kMaxCiffDepth = 8;
inline constexpr int kMaxCiffRecords = 65536;
// Embedded JPEGs larger than this on either side are not decoded as the thumbnail.
inline constexpr int kMaxCiffThumbnailSide = 4096;

// Fills `target` from the CIFF heap of a CRW file (stream positioned at the file's start):
// image description, make, model, firmware text, image size, EXIF_Thumbnail from the smallest
// embedded JPEG, and a maker note holding the camera-settings and shot-information arrays.
// A stream without the byte-order mark and "HEAPCCDR" changes nothing. EXIF_HASEXIF is not set.
// Always answers false (nobody needs the answer).
bool IECRWGetCIFFAsExif(TIEStream& stream, TIOParamsVals& target);

} // namespace pelmora
