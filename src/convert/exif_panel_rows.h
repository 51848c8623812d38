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

// The rows of the EXIF information list for a record, in display order (texts as UTF-8).
std::vector<ExifPanelRow> exifPanelRows(const TIOParamsVals& params);

// A number in the general format: up to 15 significant digits, no trailing zeros, fixed-point
// from 0.00001 up to 15 integer digits, scientific otherwise; '.' as decimal separator.
std::string formatGeneralNumber(double value);

} // namespace pelmora
