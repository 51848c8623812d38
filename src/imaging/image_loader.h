#pragma once

#include "imaging/ie_file_format_registry.h"

#include <string>

namespace pelmora {

class TIEBitmap;
class TIEStream;
class TIOParamsVals;
struct TProgressRec;

// Runs a format's reader the way every load must: the record's metadata is forgotten first
// (ResetInfo and the colour profiles; options such as the RAW_ and JPEG_ choices stay), exceptions
// of any kind become a failure with a message, and a failed read leaves `bitmap` empty rather than
// half-filled. On success FILETYPE is the format's code.
TIEReadResult IELoadWithFormat(const TIEFileFormatInfo& format, TIEStream& stream,
    TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress, TIEReadWhat what);

// Picks the reader by the file name's extension, opens the file and loads it. A failure's
// message names the file and the reason. On success FILENAME is `path`.
TIEReadResult IELoadFile(const std::string& path, TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, TIEReadWhat what);

} // namespace pelmora
