/*
 * Fills a metadata record with the EXIF fields and the thumbnail of a TIFF structure, taken either
 * from a JPEG-style buffer in memory or from a stream position. Both entry points empty the
 * target's thumbnail, read the tags into a temporary record and copy the EXIF fields across, then
 * read the structure again with a bitmap to fill. The fields must come first, because the last
 * step turns the thumbnail by the orientation field of the target.
 */
#include "metadata/exif_standard_buffer.h"

#include "core/ie_stream.h"
#include "metadata/exif_field_copy.h"
#include "metadata/exif_metadata_read.h"
#include "metadata/exif_orientation.h"
#include "metadata/ie_marker_list.h"
#include "metadata/io_params_vals.h"

#include <algorithm>
#include <memory>

namespace pelmora {

namespace {

// Length of the "Exif", 0, 0 lead; the TIFF structure, and position 0 of the memory stream, start
// right after it.
constexpr size_t kExifHeaderBytes = 6;

// Creates the bitmap on first use and empties an existing one, so that a thumbnail from an earlier
// load does not outlive it.
TIEBitmap& emptyThumbnail(TIOParamsVals& target)
{
    if (!target.EXIF_Thumbnail)
        target.EXIF_Thumbnail = std::make_unique<TIEBitmap>();
    target.EXIF_Thumbnail->FreeImage();
    return *target.EXIF_Thumbnail;
}

// The fields of directory 0, copied into the target.
void readFieldsInto(TIEStream& stream, int64_t position, bool baseAtPosition, TIOParamsVals& temp,
    TIOParamsVals& target)
{
    stream.Seek(position);
    TIFFReadStreamMetadata(
        stream, temp, TIFFMetadataReadOptions {baseAtPosition, true, nullptr, nullptr});
    copyEXIFFields(temp, target);
    target.EXIF_HASEXIF = true;
}

void readThumbnail(TIEStream& stream, int64_t position, bool baseAtPosition, int page,
    TIOParamsVals& temp, TIEBitmap& into)
{
    temp.SetImageIndex(page);
    stream.Seek(position);
    TIFFReadStreamMetadata(
        stream, temp, TIFFMetadataReadOptions {baseAtPosition, false, &into, nullptr});
}

// One nonzero byte in any row is enough to end the scan and answer false.
bool emptyOrBlack(const TIEBitmap& b)
{
    if (b.IsEmpty())
        return true;
    for (int y = 0; y < b.Height(); ++y) {
        const uint8_t* row = b.ScanLine(y);
        if (std::any_of(row, row + b.RowLen(), [](uint8_t v) { return v != 0; }))
            return false;
    }
    return true;
}

} // namespace

bool LoadEXIFFromStandardBuffer(const uint8_t* buffer, size_t length, TIOParamsVals& target)
{
    if (buffer == nullptr || !CheckEXIFFromStandardBuffer(buffer, length))
        return false;
    TIOParamsVals temp(target.Owner());
    TIEMemoryStream stream(buffer + kExifHeaderBytes, length - kExifHeaderBytes);
    TIEBitmap& thumbnail = emptyThumbnail(target);
    readFieldsInto(stream, 0, false, temp, target);
    readThumbnail(stream, 0, false, 1, temp, thumbnail);
    IEAdjustEXIFOrientation(thumbnail, target.TIFF_ORIENTATION);
    return true;
}

bool IELoadEXIFFromTIFF(TIEStream& stream, TIOParamsVals& target)
{
    const int64_t position = stream.Position();
    TIOParamsVals temp(target.Owner());
    TIEBitmap& thumbnail = emptyThumbnail(target);
    readFieldsInto(stream, position, true, temp, target);
    // A TIFF-structured RAW file keeps its XMP packet and IPTC records beside the EXIF tags.
    if (!temp.XMP_INFO.empty())
        target.XMP_INFO = temp.XMP_INFO;
    // Copied only when there are records, so a structure without them leaves the target's own in
    // place.
    if (temp.IPTC_Info.Count() > 0)
        target.IPTC_Info = temp.IPTC_Info;
    readThumbnail(stream, position, true, 0, temp, thumbnail);
    // When both directories give nothing but black, the bitmap is freed, so the caller finds no
    // thumbnail instead of a black one.
    if (emptyOrBlack(thumbnail)) {
        readThumbnail(stream, position, true, 1, temp, thumbnail);
        if (emptyOrBlack(thumbnail))
            thumbnail.FreeImage();
    }
    // The thumbnail is stored the way the main picture is; it is shown upright, like the one
    // of a JPEG file.
    IEAdjustEXIFOrientation(thumbnail, target.TIFF_ORIENTATION);
    stream.Seek(position);
    return true;
}

} // namespace pelmora
