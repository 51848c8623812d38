#pragma once

#include "core/ie_stream.h"
#include "core/progress_rec.h"

#include <cstdint>

namespace pelmora {

// PackBits (TIFF compression 32773) of one row; rows never share a run. Runs of 4..128 equal
// bytes become a repeat (header 1 - n), everything else literal sequences of at most 128 bytes
// (header n - 1), so runs of two or three stay literal and the header -128 never occurs.
// Writes go through SafeStreamWrite: a short write raises progress's abort flag and the rest of
// the row is dropped. A negative count is an InvalidArgument error.
void packBitsEncodeRow(const uint8_t* row, int count, TIEStream& out, TProgressRec& progress);

} // namespace pelmora
