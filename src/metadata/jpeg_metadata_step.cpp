/*
 * Walks the marker segments ahead of a JPEG's image data and turns them into fields of a
 * TIOParamsVals record. One walker finds the bounds of each segment and hands them to a visitor;
 * the frame size reader and the full scan are both built on it. The scan copies comment and
 * application segments into memory along with the JFIF density, and the metadata step works from
 * such copies without touching a stream. In that step the density has to be set before the EXIF
 * block is loaded, because the EXIF part reads it back from the record.
 */
#include "metadata/jpeg_metadata_step.h"

#include "core/ie_stream.h"
#include "core/pelmora_error.h"
#include "metadata/exif_orientation.h"
#include "metadata/exif_standard_buffer.h"
#include "metadata/icc_profile.h"
#include "metadata/ie_xmp_jpeg_tag.h"
#include "metadata/io_params_vals.h"
#include "metadata/xmp_text_encoding.h"

#include <cstring>

namespace pelmora {

namespace {

constexpr uint8_t kSOI = 0xD8;
constexpr uint8_t kEOI = 0xD9;
constexpr uint8_t kSOS = 0xDA;
constexpr uint8_t kAPP0 = 0xE0;
constexpr uint8_t kAPP1 = 0xE1;
constexpr uint8_t kAPP13 = 0xED;
constexpr uint8_t kCOM = 0xFE;
constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/"; // followed by a zero byte
constexpr char kPhotoshopId[] = "Photoshop 3.0";          // followed by a zero byte

bool isKeptMarker(uint8_t m)
{
    return m == kCOM || (m >= kAPP0 && m <= 0xEF);
}

// SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
bool isFrameMarker(uint8_t m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Markers that stand alone, without a length.
bool isStandalone(uint8_t m)
{
    return m == 0x01 || (m >= 0xD0 && m <= 0xD7);
}

bool readByte(TIEStream& s, uint8_t& b)
{
    return s.Read(&b, 1) == 1;
}

int densityToDpi(int unit, int v)
{
    // Unit 2 is dots per centimetre, and the product is truncated: 118 becomes 299 (from 299.72).
    // Any other unit passes the value through unchanged.
    return unit == 2 ? static_cast<int>(v * 2.54) : v;
}

// DPIX/DPIY (and the owner's view) take the density; the EXIF resolutions keep what the
// EXIF block said, as nothing but the EXIF block may change them.
void setDpiKeepingExif(TIOParamsVals& params, int x, int y)
{
    const double exifX = params.EXIF_XRESOLUTION;
    const double exifY = params.EXIF_YRESOLUTION;
    params.SetDpiX(x);
    params.SetDpiY(y);
    // Plain assignment instead of the coupled EXIF setters, so that DPIX and DPIY keep the density
    // just set.
    params.EXIF_XRESOLUTION = exifX;
    params.EXIF_YRESOLUTION = exifY;
}

void refillSavedMarkers(const std::vector<JpegSegment>& segments, TIOParamsVals& params)
{
    params.JPEG_SavedMarkers.Clear();
    bool firstApp0 = true;
    for (const JpegSegment& s : segments) {
        if (!isKeptMarker(s.marker) || s.data.size() > TIEMarkerList::kMaxMarkerLength)
            continue;
        // Only the first APP0 is left out; later ones are kept like any other application segment.
        if (s.marker == kAPP0 && firstApp0) {
            firstApp0 = false;
            continue;
        }
        params.JPEG_SavedMarkers.AddMarker(s.marker, s.data.data(), s.data.size());
    }
}

const JpegSegment* firstOf(const std::vector<JpegSegment>& segments, uint8_t marker)
{
    for (const JpegSegment& s : segments)
        if (s.marker == marker)
            return &s;
    return nullptr;
}

// Photoshop's image resources, which a writer may spread over several APP13 segments (each
// with its own header): one block with the resources of all of them, as exiftool reads them.
std::vector<uint8_t> photoshopResources(const std::vector<JpegSegment>& segments)
{
    std::vector<uint8_t> block;
    for (const JpegSegment& s : segments) {
        if (s.marker != kAPP13 || s.data.size() < sizeof kPhotoshopId
            || std::memcmp(s.data.data(), kPhotoshopId, sizeof kPhotoshopId) != 0)
            continue;
        // The first matching segment keeps its 14-byte header and later ones lose theirs, so
        // segments of 100 and 50 bytes give a block of 136.
        block.insert(
            block.end(), s.data.begin() + (block.empty() ? 0 : sizeof kPhotoshopId), s.data.end());
    }
    return block;
}

void loadExif(const JpegSegment& app1, TIOParamsVals& params, TIEBitmap* decoded)
{
    // Taken before the load, which may overwrite the density that the caller has just stored.
    const int dpix = params.DPIX;
    const int dpiy = params.DPIY;
    if (!LoadEXIFFromStandardBuffer(app1.data.data(), app1.data.size(), params))
        return;
    // A density of 1 x 1 carries no real resolution, so in that case whatever the EXIF load left
    // in DPIX and DPIY stands. Otherwise the density wins over it.
    if (dpix != 1 || dpiy != 1)
        setDpiKeepingExif(params, dpix, dpiy);
    if (params.JPEG_ENABLEADJUSTORIENTATION && decoded != nullptr)
        IEAdjustEXIFOrientation(*decoded, params.EXIF_ORIENTATION);
}

} // namespace

void applyJpegMetadataStep(const std::vector<JpegSegment>& segments, const JpegDensity& density,
    TIOParamsVals& params, TIEBitmap* decoded, bool readMetadata)
{
    setDpiKeepingExif(
        params, densityToDpi(density.unit, density.x), densityToDpi(density.unit, density.y));
    // Done even when readMetadata is false, so the saved markers always match the segments passed
    // in.
    refillSavedMarkers(segments, params);
    if (!readMetadata)
        return;
    if (const std::vector<uint8_t> resources = photoshopResources(segments); !resources.empty())
        params.IPTC_Info.LoadFromJpegBlock(resources.data(), resources.size());
    if (const JpegSegment* app1 = firstOf(segments, kAPP1))
        loadExif(*app1, params, decoded);
    std::vector<uint8_t> profile = IEICCFromJpegSegments(segments);
    // Tested before the move, so without a valid profile this step leaves InputICC as it was.
    if (IEIsICCProfile(profile))
        params.GetInputICC().data = std::move(profile);
    for (const JpegSegment& s : segments) {
        if (s.marker == kAPP1 && IEFindXMPFromJpegTag(s.data.data(), s.data.size())) {
            // sizeof counts the terminating zero, so the packet starts 29 bytes into the segment.
            // Only the first XMP segment is used.
            const char* text = reinterpret_cast<const char*>(s.data.data()) + sizeof kXmpId;
            params.XMP_INFO = XmpPacketAsUtf8(std::string(text, s.data.size() - sizeof kXmpId));
            break;
        }
    }
}

// Answers false only when the start-of-image marker is missing. A truncated or malformed segment
// ends the walk with true, and the segments visited before it still count. The visitor returns
// false to stop early.
bool walkJpegSegments(
    TIEStream& stream, int64_t start, int64_t end, const JpegSegmentVisitor& visit)
{
    uint8_t soi[2];
    stream.Seek(start);
    if (!stream.ReadExact(soi, 2) || soi[0] != 0xFF || soi[1] != kSOI)
        return false;
    int64_t pos = start + 2;
    for (;;) {
        uint8_t b = 0;
        if (!readByte(stream, b) || b != 0xFF)
            return true;
        // A marker may be preceded by any number of 0xFF fill bytes; the first other byte is its
        // code.
        do {
            if (!readByte(stream, b))
                return true;
        } while (b == 0xFF);
        pos = stream.Position();
        if (isStandalone(b))
            continue;
        if (b == kEOI)
            return true;
        uint8_t len[2];
        if (!stream.ReadExact(len, 2))
            return true;
        const uint32_t length = (uint32_t(len[0]) << 8) | len[1];
        const int64_t dataPos = pos + 2;
        // The stored length includes its own two bytes, so 00 10 means 14 bytes of data. A value
        // below 2 would wrap around in the unsigned subtraction.
        if (length < 2 || dataPos + (length - 2) > end)
            return true;
        // The start-of-scan segment is still visited, but the walk ends there because
        // entropy-coded data follows it, not another segment.
        if (!visit(b, dataPos, length - 2) || b == kSOS)
            return true;
        // An absolute seek, so a visitor is free to move the stream or read only part of the
        // segment.
        stream.Seek(dataPos + (length - 2));
    }
}

// Stops at the first frame header, even one too short to use. When the answer is false, width and
// height are unchanged.
bool readJpegFrameSize(TIEStream& stream, int64_t start, int64_t end, int& width, int& height)
{
    bool found = false;
    walkJpegSegments(stream, start, end, [&](uint8_t marker, int64_t dataPos, uint32_t length) {
        if (!isFrameMarker(marker))
            return true;
        uint8_t sof[5];
        stream.Seek(dataPos);
        if (length >= 5 && stream.ReadExact(sof, 5)) {
            // The sample precision comes first, then height before width, both big-endian: 08 04
            // 38 07 80 gives 1920 x 1080.
            height = (sof[1] << 8) | sof[2];
            width = (sof[3] << 8) | sof[4];
            found = true;
        }
        return false;
    });
    return found;
}

JpegScan scanJpegSegments(TIEStream& stream)
{
    JpegScan scan;
    bool sawJfif = false;
    const int64_t size = stream.Size();
    const bool ok
        = walkJpegSegments(stream, 0, size, [&](uint8_t marker, int64_t dataPos, uint32_t length) {
              if (isFrameMarker(marker))
                  scan.sawFrame = true;
              if (marker == kSOS) {
                  scan.sawScan = true;
                  return false;
              }
              if (!isKeptMarker(marker))
                  return true;
              JpegSegment segment {marker, std::vector<uint8_t>(length)};
              stream.Seek(dataPos);
              // A segment that cannot be read in full is dropped and ends the scan; those already
              // gathered are kept.
              if (!stream.ReadExact(segment.data.data(), length))
                  return false;
              const auto& d = segment.data;
              // Comparing five bytes includes the zero after the identifier, and the 12-byte
              // minimum covers the last density byte, d[11]. Only the first JFIF header sets the
              // density.
              if (marker == kAPP0 && !sawJfif && d.size() >= 12
                  && std::memcmp(d.data(), "JFIF", 5) == 0) {
                  sawJfif = true;
                  scan.density = JpegDensity {d[7], (d[8] << 8) | d[9], (d[10] << 8) | d[11]};
              }
              scan.segments.push_back(std::move(segment));
              return true;
          });
    if (!ok)
        throw PelmoraError(ErrorCode::CorruptData, "not a JPEG file (no start-of-image marker)");
    return scan;
}

} // namespace pelmora
