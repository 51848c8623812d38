#include "codecs/jpeg_saved_markers.h"

#include "codecs/exif_standard_buffer_writer.h"
#include "codecs/pixel_profile.h"
#include "codecs/tiff_exif_thumbnail.h"
#include "codecs/xmp_jpeg_packaging.h"
#include "codecs/xmp_packet_edit.h"
#include "metadata/ie_iptc_info_list.h"
#include "metadata/ie_xmp_jpeg_tag.h"

#include <cstring>
#include <functional>
#include <vector>

namespace pelmora {

namespace {

constexpr uint8_t kApp1 = 0xE1;
constexpr uint8_t kApp2 = 0xE2;
constexpr uint8_t kApp13 = 0xED;

using MarkerTest = std::function<bool(const uint8_t*, size_t)>;

void deleteFirst(TIEMarkerList& markers, uint8_t type, const MarkerTest& test)
{
    for (int i = 0; i < markers.GetCount(); ++i) {
        if (markers.GetMarkerType(i) == type
            && test(markers.GetMarkerData(i), markers.GetMarkerLength(i))) {
            markers.DeleteMarker(i);
            return;
        }
    }
}

// The APP13 entry holding Photoshop's image resources (where IPTC lives); other APP13 blocks
// are left alone.
bool isPhotoshopBlock(const TIEMarkerList& markers, int i)
{
    static constexpr char kPhotoshop[] = "Photoshop 3.0";
    return markers.GetMarkerType(i) == kApp13 && markers.GetMarkerLength(i) >= sizeof kPhotoshop
        && std::memcmp(markers.GetMarkerData(i), kPhotoshop, sizeof kPhotoshop) == 0;
}

int photoshopBlockIndex(const TIEMarkerList& markers)
{
    for (int i = 0; i < markers.GetCount(); ++i)
        if (isPhotoshopBlock(markers, i))
            return i;
    return -1;
}

// The list was read from all Photoshop blocks and is now written into the first: the later
// blocks keep their other resources only, so that no record is written twice.
void dropLaterIptc(TIEMarkerList& markers, int first)
{
    for (int i = markers.GetCount() - 1; i > first && i >= 0; --i) {
        if (!isPhotoshopBlock(markers, i))
            continue;
        const std::vector<uint8_t> rest = TIEIPTCInfoList {}.SaveToJpegBlock(
            {markers.GetMarkerData(i), markers.GetMarkerLength(i)});
        if (rest.empty())
            markers.DeleteMarker(i);
        else
            markers.SetMarker(i, kApp13, rest.data(), rest.size());
    }
}

void rebuildIptc(TIOParamsVals& params)
{
    TIEMarkerList& markers = params.JPEG_SavedMarkers;
    const bool wanted
        = params.IPTC_Info.UserChanged || (params.IPTC_Info.Count() > 0 && markers.GetCount() == 0);
    if (!wanted)
        return;
    const int index = photoshopBlockIndex(markers);
    const std::vector<uint8_t> block = index >= 0
        ? params.IPTC_Info.SaveToJpegBlock(
            {markers.GetMarkerData(index), markers.GetMarkerLength(index)})
        : params.IPTC_Info.SaveToJpegBlock();
    if (block.empty()) {
        if (index >= 0)
            markers.DeleteMarker(index);
    } else if (index >= 0) {
        markers.SetMarker(index, kApp13, block.data(), block.size());
    } else {
        markers.AddMarker(kApp13, block.data(), block.size());
    }
    if (index >= 0)
        dropLaterIptc(markers, block.empty() ? index - 1 : index);
}

void replaceApp1(TIEMarkerList& markers, const std::vector<uint8_t>& block, const MarkerTest& test)
{
    deleteFirst(markers, kApp1, test);
    markers.AddMarker(kApp1, block.data(), block.size());
}

// A packet that fits one segment replaces the first XMP block, and the source's extension blocks
// stay with the note that names them. A longer one is split afresh, with what the source's
// extension held, and its blocks take the place of the old extension.
void rebuildXmp(TIOParamsVals& params)
{
    TIEMarkerList& markers = params.JPEG_SavedMarkers;
    if (IESaveXMPToJpegTag(params.XMP_INFO).size() <= kMaxJpegSegmentData) {
        replaceApp1(markers, IESaveXMPToJpegTag(params.XMP_INFO), IEFindXMPFromJpegTag);
        return;
    }
    const JpegXmpBlocks blocks = PackageXmpForJpeg(WholeXmpPacket(params));
    for (int i = markers.GetCount() - 1; i >= 0; --i)
        if (markers.GetMarkerType(i) == kApp1
            && IEIsExtendedXMPJpegTag(markers.GetMarkerData(i), markers.GetMarkerLength(i)))
            markers.DeleteMarker(i);
    replaceApp1(markers, blocks.main, IEFindXMPFromJpegTag);
    for (const std::vector<uint8_t>& block : blocks.extension)
        markers.AddMarker(kApp1, block.data(), block.size());
}

TIEColourModel writtenColour(TIOJPEGColorspace space)
{
    switch (space) {
    case TIOJPEGColorspace::ioJPEG_GRAYLEV:
        return TIEColourModel::Grey;
    case TIOJPEGColorspace::ioJPEG_CMYK:
    case TIOJPEGColorspace::ioJPEG_YCbCrK:
        return TIEColourModel::Unknown; // inks made by a formula that no profile describes
    default:
        return TIEColourModel::Rgb;
    }
}

// The chunks of the source's profile (which may describe other data, such as the CMYK inks the
// reader turned into RGB) give way to the profile of the pixels as written.
void rebuildIcc(TIOParamsVals& params)
{
    TIEMarkerList& markers = params.JPEG_SavedMarkers;
    for (int i = markers.GetCount() - 1; i >= 0; --i)
        if (markers.GetMarkerType(i) == kApp2
            && IEIsICCJpegChunk(markers.GetMarkerData(i), markers.GetMarkerLength(i)))
            markers.DeleteMarker(i);
    const std::vector<uint8_t> profile
        = IEProfileForWrittenPixels(params, writtenColour(params.JPEG_COLORSPACE));
    for (const std::vector<uint8_t>& chunk : IEICCToJpegChunks(profile))
        markers.AddMarker(kApp2, chunk.data(), chunk.size());
}

} // namespace

void RebuildJpegMetadataMarkers(TIOParamsVals& params, int imageWidth, int imageHeight)
{
    rebuildIptc(params);
    rebuildIcc(params);
    if (params.EXIF_HASEXIF) {
        replaceApp1(params.JPEG_SavedMarkers,
            SaveEXIFToStandardBuffer(params, TIFFExifThumbnailWriter(), imageWidth, imageHeight),
            CheckEXIFFromStandardBuffer);
    }
    if (!params.XMP_INFO.empty())
        rebuildXmp(params);
}

} // namespace pelmora
