#pragma once

#include <string>
#include <vector>

namespace pelmora {

class TIOParamsVals;

// One row of the EXIF information list: caption and the text of its value column.
struct ExifPanelRow {
    std::string caption;
    std::string value;
};

// The rows of the EXIF information list for a record, in display order (texts as UTF-8). Numbers
// read as the camera prints them (1/125 s, 0.6 s, 4 s; F5.6; 50.0 mm; -1/3 eV), and a row whose
// tag the file does not hold is empty rather than showing a reset value. Lens is the EXIF lens
// model; Description the image description (the TIFF one when the EXIF gives none).
std::vector<ExifPanelRow> exifPanelRows(const TIOParamsVals& params);

// A number in the general format: up to 15 significant digits, no trailing zeros, fixed-point
// from 0.00001 up to 15 integer digits, scientific otherwise; '.' as decimal separator.
std::string formatGeneralNumber(double value);

} // namespace pelmora
