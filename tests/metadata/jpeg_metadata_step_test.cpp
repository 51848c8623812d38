// The JPEG reader's metadata step and the marker scanner.
#include "core/ie_stream.h"
#include "core/pelmora_error.h"
#include "metadata/io_params_vals.h"
#include "metadata/jpeg_metadata_step.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

using namespace pelmora;
using pelmora::test::TiffBuilder;

namespace {

// Checks how JPEG segments turn into metadata, working only on bytes built in memory. One group of
// tests hands ready-made segments to applyJpegMetadataStep and inspects the TIOParamsVals it fills
// in. The other lays out a whole file with segment(), runs scanJpegSegments over it through a
// memory stream and looks at the collected segments, flags and density. Payloads given to the step
// directly carry no marker or length bytes, while the scanner's input needs both.
std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// An EXIF APP1 payload with the given resolution (per inch) and orientation.
std::vector<uint8_t> exifBlock(int dpi, int orientation)
{
    // Tags 271, 274, 282 and 283 are TIFF's maker, orientation, and horizontal and vertical
    // resolution. No resolution unit is written, so TIFF's default, the inch, applies.
    TiffBuilder b;
    const int ifd0 = b.addDirectory();
    b.addAscii(ifd0, 271, "Maker");
    b.addShort(ifd0, 274, {static_cast<uint16_t>(orientation)});
    b.addRational(ifd0, 282, {{dpi, 1}});
    b.addRational(ifd0, 283, {{dpi, 1}});
    std::vector<uint8_t> block {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> tiff = b.build();
    block.insert(block.end(), tiff.begin(), tiff.end());
    return block;
}

std::vector<uint8_t> xmpBlock(const std::string& packet)
{
    // bytesOf copies no terminator, so the zero that ends the XMP identifier has to be added
    // before the packet.
    std::vector<uint8_t> block = bytesOf("http://ns.adobe.com/xap/1.0/");
    block.push_back(0);
    const auto p = bytesOf(packet);
    block.insert(block.end(), p.begin(), p.end());
    return block;
}

TEST(JpegMetadataStep, OnlyTheFirstApp1IsExaminedForExif)
{
    const std::vector<JpegSegment> segments {
        {0xE1, xmpBlock("<x:xmpmeta/>")},
        {0xE1, exifBlock(300, 1)},
    };
    TIOParamsVals p;
    applyJpegMetadataStep(segments, JpegDensity {}, p, nullptr, true);
    // The EXIF block sits in the second APP1, so its maker never reaches EXIF_MAKE, yet both
    // segments are still saved.
    EXPECT_FALSE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.EXIF_MAKE, "");
    EXPECT_EQ(p.XMP_INFO, "<x:xmpmeta/>");
    EXPECT_EQ(p.JPEG_SavedMarkers.GetCount(), 2);
}

TEST(JpegMetadataStep, JfifDensityWinsUnlessItIsOneToOne)
{
    struct Case {
        JpegDensity density;
        int expectDpi;
    };
    // Unit 1 is dots per inch, so 72 stays 72. Unit 2 is dots per centimetre: 100 x 2.54 = 254.
    // Unit 0 with 1:1 states no real density, so the 300 from the EXIF block is used.
    for (const Case& c :
        {Case {{1, 72, 72}, 72}, Case {{0, 1, 1}, 300}, Case {{2, 100, 100}, 254}}) {
        TIOParamsVals p;
        applyJpegMetadataStep({{0xE1, exifBlock(300, 1)}}, c.density, p, nullptr, true);
        EXPECT_TRUE(p.EXIF_HASEXIF);
        EXPECT_EQ(p.DPIX, c.expectDpi) << c.density.unit << " " << c.density.x;
        EXPECT_EQ(p.DPIY, c.expectDpi);
        EXPECT_EQ(p.EXIF_XRESOLUTION, 300.0); // what the EXIF block says
    }
}

TEST(JpegMetadataStep, SavedMarkersDropOnlyTheFirstApp0)
{
    const std::vector<JpegSegment> segments {
        {0xE0, bytesOf("JFIF first")},
        {0xFE, bytesOf("comment")},
        {0xE0, bytesOf("second APP0")},
        {0xED, bytesOf("Photoshop 3.0")},
        {0xDB, bytesOf("quantisation table, not kept")},
    };
    TIOParamsVals p;
    applyJpegMetadataStep(segments, JpegDensity {}, p, nullptr, false);
    // Five segments less the first APP0 and the 0xDB table leave three, in file order. The indexes
    // below depend on this count, hence the assert.
    ASSERT_EQ(p.JPEG_SavedMarkers.GetCount(), 3);
    EXPECT_EQ(p.JPEG_SavedMarkers.GetMarkerType(0), 0xFE);
    EXPECT_EQ(p.JPEG_SavedMarkers.GetMarkerType(1), 0xE0);
    // Both APP0 segments have the same type, so only the payload shows which one survived.
    EXPECT_EQ(p.JPEG_SavedMarkers.GetMarkerBytes(1), bytesOf("second APP0"));
    EXPECT_EQ(p.JPEG_SavedMarkers.GetMarkerType(2), 0xED);
}

TEST(JpegMetadataStep, TurnsTheDecodedImageWhenAsked)
{
    TIEBitmap image(4, 2, TIEPixelFormat::ie24RGB);
    TIOParamsVals p;
    p.JPEG_ENABLEADJUSTORIENTATION = true;
    // Orientation 6 means a quarter turn, so the 4x2 image becomes 2x4 in place.
    applyJpegMetadataStep({{0xE1, exifBlock(72, 6)}}, JpegDensity {}, p, &image, true);
    EXPECT_EQ(image.Width(), 2);
    EXPECT_EQ(image.Height(), 4);
}

std::vector<uint8_t> segment(uint8_t marker, const std::vector<uint8_t>& data)
{
    // The big-endian length counts its own two bytes but not the marker: four bytes of data give
    // 00 06. Data longer than 65533 bytes would overflow the field.
    std::vector<uint8_t> out {
        0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(JpegSegmentScan, CollectsSegmentsUpToTheScan)
{
    std::vector<uint8_t> file {0xFF, 0xD8};
    for (const auto& s : {segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 96, 0, 0}),
             segment(0xE1, exifBlock(200, 1)), segment(0xC0, {8, 0, 16, 0, 32, 3}),
             segment(0xDA, {0}), segment(0xE2, bytesOf("after the scan"))})
        file.insert(file.end(), s.begin(), s.end());
    TIEMemoryStream stream(file.data(), file.size());
    const JpegScan scan = scanJpegSegments(stream);
    // The frame and scan segments only set their flags, and the 0xE2 segment behind the scan is
    // not collected.
    ASSERT_EQ(scan.segments.size(), 2u);
    EXPECT_EQ(scan.segments[1].marker, 0xE1);
    EXPECT_TRUE(scan.sawFrame);
    EXPECT_TRUE(scan.sawScan);
    EXPECT_EQ(scan.density.unit, 1);
    EXPECT_EQ(scan.density.x, 72);
    EXPECT_EQ(scan.density.y, 96);
    int w = 0, h = 0;
    EXPECT_TRUE(readJpegFrameSize(stream, 0, static_cast<int64_t>(file.size()), w, h));
    // A frame header stores the height before the width, so the bytes 0, 16, 0, 32 read as 32 wide
    // and 16 high.
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
}

TEST(JpegSegmentScan, StopsAtSegmentsThatRunPastTheEnd)
{
    std::vector<uint8_t> file {0xFF, 0xD8};
    const auto com = segment(0xFE, bytesOf("kept"));
    file.insert(file.end(), com.begin(), com.end());
    const auto longOne = segment(0xE1, std::vector<uint8_t>(100, 1));
    // The header announces 100 data bytes but only 16 follow it. The scan ends there without
    // throwing and keeps the comment segment before it.
    file.insert(file.end(), longOne.begin(), longOne.begin() + 20);
    TIEMemoryStream stream(file.data(), file.size());
    const JpegScan scan = scanJpegSegments(stream);
    ASSERT_EQ(scan.segments.size(), 1u);
    EXPECT_FALSE(scan.sawScan);

    // These bytes start a little-endian TIFF file. Without the leading FF D8 the scan throws
    // instead of returning an empty result.
    const std::vector<uint8_t> notJpeg {'I', 'I', 42, 0};
    TIEMemoryStream other(notJpeg.data(), notJpeg.size());
    EXPECT_THROW(scanJpegSegments(other), PelmoraError);
}

} // namespace
