#pragma once

#include "codecs/exif_standard_buffer_writer.h"

namespace pelmora {

// The IFD1 step of the EXIF standard buffer: the record's EXIF_Thumbnail written by the TIFF
// writer as a further page of the EXIF structure, compressed as one old-style JPEG stream, with
// a temporary record (no owner, so resolution 0/1, inch) whose page index is 1. The new
// directory is linked in at IFD0's next-directory field.
ExifThumbnailWriter TIFFExifThumbnailWriter();

} // namespace pelmora
