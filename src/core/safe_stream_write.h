#pragma once

#include "core/ie_stream.h"
#include "core/progress_rec.h"

namespace pelmora {

// Every encoder write goes through here: a short write raises the caller's abort flag, and the
// encoder stops at its next poll of that flag instead of reporting a truncated file as done.
// Answers the number of bytes written.
size_t SafeStreamWrite(TIEStream& stream, TProgressRec& progress, const void* buffer, size_t count);

} // namespace pelmora
