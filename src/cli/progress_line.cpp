/*
 * Keeps the tally of a batch run and formats it as one JSON line per finished file; countFinished
 * has to come first for a file, because the line's counts and its estimate include that file.
 */
#include "cli/progress_line.h"

#include "convert/json_writer.h"

#include <cstdio>

namespace pelmora::cli {

void countFinished(ProgressCounts& counts, BatchFileStatus status)
{
    ++counts.done;
    switch (status) {
    case BatchFileStatus::Converted:
        ++counts.converted;
        break;
    case BatchFileStatus::Skipped:
        ++counts.skipped;
        break;
    case BatchFileStatus::Failed:
        ++counts.failed;
        break;
    }
}

std::string progressJsonLine(const ProgressCounts& counts, const BatchFileReport& file)
{
    // Guards the unsigned subtraction, which would wrap to a huge number if more files were done
    // than the total says.
    const size_t left = counts.total > counts.done ? counts.total - counts.done : 0;
    // With 4 of 10 files done in 6 seconds the mean is 1.5 and the estimate 1.5 * 6 = 9 seconds;
    // before the first file it is 0.
    const double eta
        = counts.done > 0 ? counts.elapsedSeconds / static_cast<double>(counts.done) * left : 0;
    char times[96];
    std::snprintf(times, sizeof times, "\"elapsed_seconds\": %.3f, \"eta_seconds\": %.3f",
        counts.elapsedSeconds, eta);
    return "{\"done\": " + std::to_string(counts.done) + ", \"total\": "
        + std::to_string(counts.total) + ", \"converted\": " + std::to_string(counts.converted)
        + ", \"skipped\": " + std::to_string(counts.skipped) + ", \"failed\": "
        + std::to_string(counts.failed) + ", \"source\": " + jsonString(file.source)
        + ", \"status\": \"" + batchFileStatusName(file.status) + "\", " + times + "}";
}

} // namespace pelmora::cli
