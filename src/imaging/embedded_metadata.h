#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

class TIOParamsVals;

// The metadata blocks a modern container carries beside its picture, as found in the file.
struct TIEEmbeddedMetadata {
    std::vector<uint8_t> exif; // a TIFF structure, with or without the "Exif\0\0" lead
    std::string xmp;           // an XMP packet
    std::vector<uint8_t> icc;  // an ICC profile
    // The container turns the picture itself and its decoder delivers it upright, so an EXIF
    // orientation inside must not turn it a second time.
    bool orientationInContainer = false;
};

// Puts the blocks into the record: the EXIF fields (a block that is not a readable TIFF
// structure is left out), XMP_INFO and the input colour profile. Empty blocks change nothing.
// With the orientation in the container, the EXIF orientation becomes 1 (upright).
void IEApplyEmbeddedMetadata(const TIEEmbeddedMetadata& metadata, TIOParamsVals& params);

// The EXIF, XMP and ICCP chunks of a WebP file (RIFF container); nothing for a simple file
// without them or for bytes that are not a WebP file.
TIEEmbeddedMetadata IEReadWebPMetadata(const std::vector<uint8_t>& file);

// The EXIF block (the eXIf chunk, or the text chunk ImageMagick writes it to) and the XMP
// packet (iTXt "XML:com.adobe.xmp") of a PNG file; nothing for bytes that are not a PNG file.
// Its colour profile comes with the picture's decoder. The picture counts as upright as stored
// (orientationInContainer).
TIEEmbeddedMetadata IEReadPngMetadata(const std::vector<uint8_t>& file);

// Why a PNG file's compressed chunks (zTXt, compressed iTXt, iCCP) are refused: together they
// inflate to more than the 64 MiB any text or profile needs, as a file made to exhaust memory
// does. Empty when they stay below, and for bytes that are not a PNG file. Counts without
// keeping what it inflates, and stops at the limit.
std::string IEPngInflationProblem(const std::vector<uint8_t>& file);

// The Exif and XMP items and the ICC colour profile of the primary picture of a HEIF file
// (HEIC and AVIF alike); nothing when the file cannot be parsed.
TIEEmbeddedMetadata IEReadHeifMetadata(const std::vector<uint8_t>& file);

// Why libheif cannot find the primary picture of a HEIF file, in its words; empty when it can.
std::string IEHeifProblem(const std::vector<uint8_t>& file);

} // namespace pelmora
