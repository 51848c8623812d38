#pragma once

#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "core/progress_rec.h"

#include <functional>
#include <string>

namespace pelmora {

// The common frame of the file-level saves: refuses an empty bitmap (InvalidArgument), opens a
// ReplaceFileStream for `path`, clears the abort flag (a local one when `progress` has none),
// runs `write`, and commits the file only when `write` returned with the flag clear. Otherwise
// the temporary file is removed and PelmoraError is thrown: Io with the system's reason when a
// write failed, Aborted when the flag was raised without one. Exceptions from `write`
// propagate after the temporary file is removed.
using StreamWriteStep = std::function<void(TIEStream& stream, TProgressRec& progress)>;
void SaveThroughReplaceFile(const std::string& path, const TIEBitmap& bitmap,
    TProgressRec& progress, const StreamWriteStep& write);

} // namespace pelmora
