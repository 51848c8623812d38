#pragma once

#include "codecs/tiff_directory_writer.h"

#include <cstdint>
#include <string>

namespace pelmora {

class TIOParamsVals;

// Where the EXIF structure goes: an APP1 block of a JPEG file, or the first directory of a
// TIFF file (which holds the image's own tags beside it).
enum class ExifContainer { Jpeg, Tiff };

struct ExifWriteOptions {
    ExifContainer container = ExifContainer::Jpeg;
    // The standard-buffer wrapper turns these off, one after the other, when the maker note
    // would push the APP1 block past its 16-bit length.
    bool includeMakerNote = true;
    bool makerNoteAtSourceOffset = true;
    // A Nikon note's preview that lay after the note travels appended to it.
    bool makerNotePreview = true;
    // Size of the image the structure goes with (PixelXDimension, PixelYDimension of a JPEG
    // file); 0 when there is none.
    int imageWidth = 0;
    int imageHeight = 0;
};

// Puts the EXIF tag set of `record` into the first directory `ifd0` of a TIFF structure being
// written (in the byte order of `ifd0`), with its EXIF, Interop and GPS sub-directories and the
// pointers to them. The caller writes `ifd0` itself afterwards (with its own image tags, if any).
//
// The tags are the source's (EXIF_SourceTags) with their types, counts and values as they
// were, except where the program changed a record field since the read: that tag is written
// from the field in its standard type, or left out when the field was emptied. A record
// without source tags (a file with no EXIF structure, or after "EXIF 삭제") yields the
// record's non-empty fields only. The maker note keeps its own bytes and byte order; one whose
// offsets count from the TIFF header is put at the offset it had in the source, or rebased
// when that place is already taken. Tags that describe the old pixel data, and those the
// container does not allow (in TIFF: ComponentsConfiguration, CompressedBitsPerPixel,
// PixelX/YDimension, the Interop directory), are left out; those the container requires and
// that describe the written file are added (JPEG: resolution, YCbCrPositioning, the pixel
// dimensions and the components of the JPEG coding; both: ExifVersion and FlashpixVersion of
// an EXIF directory).
void writeExifTags(
    TIFFEntryList& ifd0, const TIOParamsVals& record, const ExifWriteOptions& options = {});

// Whether an EXIF block of its own (a JPEG file's) is written big-endian: it keeps the byte
// order of the camera's maker note, which readers assume the note shares with its structure,
// or else that of the camera's structure, which some readers assume for other blocks of the
// file.
bool ExifKeepsSourceByteOrder(const TIOParamsVals& record);

// Whether the source's maker note is big-endian. Readers decode a note without a byte-order
// mark of its own in the order of the structure around it, so a whole file that carries such
// a note (a TIFF file) is written big-endian too.
bool ExifMakerNoteIsBigEndian(const TIOParamsVals& record);

// GPSVersionID bytes from the dotted form ("2.2.0.0" -> 2, 2, 0, 0); a part that is not a
// decimal number gives 0; empty text gives no bytes.
std::string gpsVersionBytes(const std::string& dotted);

} // namespace pelmora
