#pragma once

#include "metadata/io_params_vals.h"

namespace pelmora {

// Brings the metadata entries of params.JPEG_SavedMarkers up to date before a JPEG save:
// - IPTC: when the list was edited by the user, or holds records while the marker list is
//   empty, its APP13 form replaces the first Photoshop APP13 entry, keeping that entry's other
//   resources (or is added); an empty form deletes that entry instead;
// - EXIF (EXIF_HASEXIF): the EXIF standard buffer, with the EXIF thumbnail as IFD1, replaces
//   the first APP1 entry that is an EXIF block (deleted, then added at the end);
// - XMP (XMP_INFO not empty): its APP1 form replaces the first XMP APP1 entry the same way; a
//   packet too long for one segment (with what the source's extension blocks held) is split
//   into a main packet and extension blocks (PackageXmpForJpeg), which replace the old ones;
// - colour profile: every APP2 profile chunk goes; the chunks of the profile that describes the
//   pixels as JPEG_COLORSPACE writes them (IEProfileForWrittenPixels) are added.
// `imageWidth` and `imageHeight` are the size of the image being written.
// Throws PelmoraError(TooLarge) when the EXIF data cannot fit one APP1 segment or the XMP packet
// cannot be split.
void RebuildJpegMetadataMarkers(TIOParamsVals& params, int imageWidth, int imageHeight);

} // namespace pelmora
