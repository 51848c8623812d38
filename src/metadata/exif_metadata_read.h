#pragma once

namespace pelmora {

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
bool TIFFReadStreamMetadata(
    TIEStream& stream, TIOParamsVals& params, const TIFFMetadataReadOptions& options);

} // namespace pelmora
