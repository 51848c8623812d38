#pragma once

#include "convert/batch_options.h"
#include "convert/batch_plan.h"

#include <functional>
#include <string>

namespace pelmora {

// The outcome of converting one file into a temporary file beside its target.
struct BatchFileResult {
    enum class Status {
        Written,     // tempPath holds the finished output, to be moved over the target
        Unreadable,  // the source could not be decoded; nothing was written
        WriteFailed, // the writer failed; nothing was left behind
        Kept,        // the output already there stays (the plan's keep reason); nothing read
    };
    Status status = Status::Unreadable;
    std::string message; // the reason, for the two failures
    std::string tempPath;
    double seconds = 0; // reading, processing and writing
};

// The application title, written as EXIF Software into every converted file.
extern const char* const kApplicationTitle;

// Loads the source with its RAW settings, converts it to 24-bit (48-bit for a 16-bit TIFF
// output, with the source read at its own depth), applies the run's rotation and
// corrections in order, sets the metadata and user fields, and writes it with the chosen writer
// to `tempPath`. Never throws. `progress` receives the percentage of each step.
BatchFileResult convertBatchFile(const BatchFilePlan& file, const BatchOptions& options,
    const std::string& tempPath, const std::function<void(int)>& progress);

} // namespace pelmora
