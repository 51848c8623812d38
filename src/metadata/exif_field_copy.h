#pragma once

namespace pelmora {

class TIOParamsVals;

// Copies every EXIF field from `source` to `target`. EXIF_IMAGEDESCRIPTION receives the
// source's TIFF_IMAGEDESCRIPTION; orientation and resolutions go through their coupled setters
// (so DPIX/DPIY follow); the maker note and the source's tags are copied whole. EXIF_HASEXIF and
// EXIF_Thumbnail are left alone.
void copyEXIFFields(const TIOParamsVals& source, TIOParamsVals& target);

} // namespace pelmora
