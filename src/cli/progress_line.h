#pragma once

#include "convert/batch_report.h"

#include <string>

namespace pelmora::cli {

// The counts of a run so far, for `--progress json`.
struct ProgressCounts {
    size_t total = 0; // files of the run
    size_t done = 0;
    size_t converted = 0;
    size_t skipped = 0;
    size_t failed = 0;
    double elapsedSeconds = 0;
};

// Counts one more finished file.
void countFinished(ProgressCounts& counts, BatchFileStatus status);

// One JSON line (no line end) for the file just finished: the counts, the file's source and
// status, the seconds since the start and the estimated seconds left, from the mean time per
// file so far:
//   {"done": 3, "total": 10, "converted": 2, "skipped": 0, "failed": 1, "source": "...",
//    "status": "failed", "elapsed_seconds": 4.2, "eta_seconds": 9.8}
std::string progressJsonLine(const ProgressCounts& counts, const BatchFileReport& file);

} // namespace pelmora::cli
