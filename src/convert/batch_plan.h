#pragma once

#include "convert/batch_options.h"
#include "convert/batch_output_path.h"
#include "convert/raw_settings_file.h"

#include <string>
#include <vector>

namespace pelmora {

// What each file of a run needs before it can be converted on its own, worked out in selection
// order so that parallel workers reproduce a one-file-at-a-time run exactly.
struct BatchFilePlan {
    std::string source;
    OutputTarget target;
    RawSettings rawSettings;
    // The JPEG mode the output is written with: true at the start of a run, then carried from
    // the last JPEG source read, as the reader records each JPEG source's own mode.
    bool progressive = true;
    // Why the output already there is kept and the source not converted (the run's if-exists
    // rule), or empty.
    std::string keepReason;
};

struct BatchPlan {
    std::vector<BatchFilePlan> files;
    // When a file cannot even be planned (its settings file holds a bad value, its output folder
    // cannot be created), the run ends there: `files` stops before it and this names the reason.
    bool endsWithError = false;
    std::string errorSource;
    std::string errorMessage;
};

// Reads every settings file, creates the output sub-folders and reads the JPEG sources' modes,
// in order, stopping at the first file that fails.
BatchPlan planBatch(const std::vector<std::string>& sources, const BatchOptions& options);

} // namespace pelmora
