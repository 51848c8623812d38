#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pelmora {

class TIEBitmap;
class TIEStream;
class TIOParamsVals;

// One marker segment found before the first SOS: the marker code (0xE0..0xEF APPn, 0xFE COM,
// or any other code the gatherer kept) and its data without the two length bytes.
struct JpegSegment {
    uint8_t marker = 0;
    std::vector<uint8_t> data;
};

// The density the decoder found in the JFIF header. A file without one reads as the decoder's
// defaults: unit 0 (aspect ratio only) and 1 x 1.
struct JpegDensity {
    int unit = 0; // 0 aspect only, 1 dots per inch, 2 dots per centimetre
    int x = 1;
    int y = 1;
};

// The JPEG reader's metadata step, whoever gathered the segments:
//  - `segments`: every marker segment before the first SOS, in file order, as the reader kept
//    them (jpeg_save_markers for COM and APP0..APP15, up to 65535 bytes each, or
//    scanJpegSegments below). Segments other than COM/APPn are ignored.
//  - `density`: the JFIF density of the frame; it becomes DPIX/DPIY first (dots per centimetre
//    converted to dots per inch).
//  - `readMetadata`: the caller asked for metadata; without it only JPEG_SavedMarkers is
//    refilled.
//  - `decoded`: the decoded image, turned by EXIF_ORIENTATION when JPEG_ENABLEADJUSTORIENTATION
//    is set (may be null when there is no image, as for a metadata-only read).
// Fills JPEG_SavedMarkers (every COM/APPn except the first APP0), IPTC_Info from the first APP13,
// the EXIF fields and EXIF_Thumbnail from the first APP1 when it is an EXIF block, DPIX/DPIY by
// the JFIF rule (the EXIF resolutions win only over a 1 x 1 density; EXIF_XRESOLUTION and
// EXIF_YRESOLUTION always keep the EXIF block's values), XMP_INFO from the first XMP APP1, and
// InputICC from the APP2 profile chunks when they make a whole profile. The
// reader's EXIF-thumbnail request is the reader's own: after this step EXIF_Thumbnail holds the
// thumbnail when there is one.
void applyJpegMetadataStep(const std::vector<JpegSegment>& segments, const JpegDensity& density,
    TIOParamsVals& params, TIEBitmap* decoded, bool readMetadata);

// Visits the segments of the JPEG stream at `start` (which must begin with SOI), without
// reading their data: marker, data position and data length. Stops at SOS or EOI, at the
// first malformed segment, when a segment would pass `end`, or when `visit` answers false.
// Answers false when the stream does not start with SOI.
using JpegSegmentVisitor
    = std::function<bool(uint8_t marker, int64_t dataPos, uint32_t dataLength)>;
bool walkJpegSegments(
    TIEStream& stream, int64_t start, int64_t end, const JpegSegmentVisitor& visit);

// Frame size (from the first SOFn) of the JPEG stream at `start`; false when none is found.
bool readJpegFrameSize(TIEStream& stream, int64_t start, int64_t end, int& width, int& height);

struct JpegScan {
    std::vector<JpegSegment> segments; // COM and APPn before the first SOS, in file order
    JpegDensity density;
    bool sawFrame = false; // an SOFn was found
    bool sawScan = false;  // the walk reached SOS
};

// Collects what applyJpegMetadataStep needs from a JPEG file without decoding it. Throws
// PelmoraError(CorruptData) when the stream is not a JPEG stream.
JpegScan scanJpegSegments(TIEStream& stream);

} // namespace pelmora
