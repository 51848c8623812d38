#pragma once

#include "convert/output_name_template.h"

#include <string>

namespace pelmora {

class TIOParamsVals;

// The fields of one source for its output name. With `readMetadata` the file's metadata is
// read (size and tags only, not the picture) for the date, time, camera, lens and ISO; a file
// that cannot be read, or has no usable shooting date, gets its modification time (local
// time) as date and time and empty camera, lens and ISO.
OutputNameFields outputNameFields(const std::string& source, size_t seq, bool readMetadata);

// The metadata part of the above, from a record already read.
void fillNameFieldsFromExif(const TIOParamsVals& params, OutputNameFields& fields);

} // namespace pelmora
