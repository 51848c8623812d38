/*
 * Names the numeric tags that identify entries in a TIFF directory, so the writers can share them.
 */
#pragma once

#include <cstdint>

namespace pelmora {

// The baseline and extension tags the TIFF writer produces.
enum TIFFTagNumber : uint16_t {
    // The 16-bit underlying type matches the width of the tag field in a directory entry. The
    // values are listed in ascending order, which makes a duplicate easy to spot.
    kTagNewSubfileType = 254,
    kTagImageWidth = 256,
    kTagImageLength = 257,
    kTagBitsPerSample = 258,
    kTagCompression = 259,
    kTagPhotometric = 262,
    kTagFillOrder = 266,
    kTagDocumentName = 269,
    kTagImageDescription = 270,
    kTagStripOffsets = 273,
    kTagSamplesPerPixel = 277,
    kTagRowsPerStrip = 278,
    kTagStripByteCounts = 279,
    kTagXResolution = 282,
    kTagYResolution = 283,
    kTagPlanarConfiguration = 284,
    kTagPageName = 285,
    kTagXPosition = 286,
    kTagYPosition = 287,
    kTagT4Options = 292,
    kTagT6Options = 293,
    kTagResolutionUnit = 296,
    kTagPageNumber = 297,
    kTagPredictor = 317,
    kTagColorMap = 320,
    kTagCleanFaxData = 327,
    kTagExtraSamples = 338,
    // Tags 512 to 514 accompany compression 6, whose JPEG stream is located by its own offset and
    // length.
    kTagJpegProc = 512,
    kTagJpegInterchangeFormat = 513,
    kTagJpegInterchangeFormatLength = 514,
    kTagYCbCrSubSampling = 530,
    kTagXmp = 700,
    kTagImagingAnnotation = 32932,
    kTagIptc = 33723,
    kTagIccProfile = 34675,
};

} // namespace pelmora
