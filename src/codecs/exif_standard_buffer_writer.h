#pragma once

#include "codecs/exif_writer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pelmora {

class TIOParamsVals;

// Appends the record's EXIF thumbnail as IFD1 to an EXIF structure under construction. It is
// called with the stream positioned at its end, right after IFD0 was written; offsets count
// from the start of the stream (the structure's header is at 0). It writes the thumbnail's
// values and directory in the structure's byte order (`bigEndian`) and links the directory in
// by writing its offset at `ifd0NextField` (with PatchTIFFLong). The TIFF writer provides it
// (its EXIF thumbnail directory); the standard-buffer wrapper calls it only when
// EXIF_Thumbnail holds a non-empty bitmap.
using ExifThumbnailWriter = std::function<void(TIEStream& stream, TProgressRec& progress,
    const TIOParamsVals& record, int64_t ifd0NextField, bool bigEndian)>;

// The most data an APP1 segment can carry: its 16-bit length field counts itself.
constexpr size_t kMaxExifStandardBufferLength = 65533;

// The bare TIFF structure holding only the EXIF tag set: placeholder header, the EXIF tag
// writer's values and sub-directories, IFD0 (next offset 0), the thumbnail when
// `thumbnailWriter` is given and the record holds a non-empty thumbnail, and the final header.
// Throws PelmoraError(Aborted) when the thumbnail writer raised the abort flag.
std::vector<uint8_t> buildExifTIFFStructure(const TIOParamsVals& record,
    const ExifWriteOptions& options, const ExifThumbnailWriter& thumbnailWriter);

// "Exif", 0, 0 followed by the EXIF TIFF structure of `record`: the block the JPEG writer puts
// into an APP1 segment. Its length never exceeds kMaxExifStandardBufferLength: when it would,
// the thumbnail is left out first, then the gap before a maker note kept at its old offset,
// then the maker note; a record whose other fields alone are too large throws
// PelmoraError(TooLarge), so that the save fails instead of writing a block with a cut length.
// `imageWidth` and `imageHeight` are the size of the JPEG image the block goes with.
std::vector<uint8_t> SaveEXIFToStandardBuffer(const TIOParamsVals& record,
    const ExifThumbnailWriter& thumbnailWriter = {}, int imageWidth = 0, int imageHeight = 0);

} // namespace pelmora
