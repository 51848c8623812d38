#pragma once

#include "convert/batch_options.h"
#include "convert/batch_plan.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace pelmora {

// The outcome of converting one file.
struct BatchFileResult {
    enum class Status {
        Written,     // the output is in place
        Unreadable,  // the source could not be decoded, or the file could not be planned
        WriteFailed, // the writer failed; nothing was left behind and no file was replaced
        Kept,        // the output already there stays (the plan's keep reason); nothing read
        Stopped,     // the run was stopped while this file was in progress; nothing was written
        NotPicture,  // passed over: no reader claims the source's name (the plan's notPicture)
    };
    Status status = Status::Unreadable;
    std::string message; // the reason, for the failures and for a kept output
    std::string note;    // something the user should know about a written file, or empty
    // Where a written file went when that is not the plan's target: a file appeared there
    // after the plan, which the plan said to keep, and the output took the next free number.
    std::string placedAt;
    double seconds = 0; // reading, processing and writing
};

// The application title, written as EXIF Software into every converted file.
extern const char* const kApplicationTitle;
// The reason given for a source passed over because no reader claims its name.
extern const char* const kNotPictureReason;

// Loads the source with its RAW settings, converts it to 24-bit (48-bit for a 16-bit TIFF
// output, with the source read at its own depth), applies the run's rotation and
// corrections in order, sets the metadata and user fields, and writes it with the chosen writer
// to the plan's target, replacing it only once the whole file is written. Never throws.
// `progress` receives the percentage of each step. When `stop` becomes true the work in
// progress is abandoned at the next step and nothing is written.
BatchFileResult convertBatchFile(const BatchFilePlan& file, const BatchOptions& options,
    const std::function<void(int)>& progress, const std::atomic<bool>* stop = nullptr);

// The memory the conversion of `source` with `options` takes at its peak, from the picture size
// its header gives; 0 when the header cannot be read (such a file fails at once and needs
// nothing).
uint64_t estimateBatchFileBytes(const std::string& source, const BatchOptions& options);

} // namespace pelmora
