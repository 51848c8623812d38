#pragma once

namespace pelmora {

class ExifDirectory;
class TIEBitmap;
class TIEStream;
class TIOParamsVals;

struct TIFFMetadataReadOptions {
    // Offsets count from the stream position at entry instead of from 0.
    bool baseAtPosition = false;
    // Read the fields only; otherwise also decode the walked directory's image when `thumbnail`
    // is given (at most 400 x 400 pixels).
    bool paramsOnly = true;
    TIEBitmap* thumbnail = nullptr;
    // Raised when the byte-order mark is wrong, like every reader's abort flag.
    bool* aborting = nullptr;
};

// The metadata read of the TIFF reader: walks to directory TIFF_IMAGEINDEX of `params`, loads
// its EXIF and GPS sub-directories and fills the record's fields from the three. Answers false
// when the structure cannot be read (wrong mark, first offset 0, directory not reached); the
// fields read so far stay.
// In parameters-only mode the read also keeps the source's tags (EXIF_SourceTags) and the XMP
// packet and IPTC records of the directory.
bool TIFFReadStreamMetadata(
    TIEStream& stream, TIOParamsVals& params, const TIFFMetadataReadOptions& options);

// The record fields of the three directories of one structure (IFD0, EXIF, GPS).
void ReadExifFields(const ExifDirectory& ifd0, const ExifDirectory& exif, const ExifDirectory& gps,
    TIOParamsVals& params);

} // namespace pelmora
