#pragma once

#include <cstdint>

namespace pelmora {

class TIEStream;
class TIOParamsVals;

// Canon's CR3 files are ISO base media files: the camera's EXIF lies in the movie box's Canon
// box as four TIFF structures, CMT1 (the first directory), CMT2 (the EXIF directory), CMT3 (the
// maker note) and CMT4 (GPS). Answers whether the file at `base` of `stream` is such a file,
// and then fills the record's EXIF fields and source tags from those boxes, the maker note
// kept whole as a note whose offsets count from the TIFF header. The stream position is
// restored.
bool ReadCr3Metadata(TIEStream& stream, int64_t base, TIOParamsVals& params);

} // namespace pelmora
