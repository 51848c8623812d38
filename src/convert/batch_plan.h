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
    // Why the output already there is kept and the source not converted (the run's if-exists
    // rule), or empty.
    std::string keepReason;
    // Set when the output name was taken (a source of the run, an earlier file's output, or an
    // existing file the unique rule keeps): `target` then holds a numbered name and this says
    // why, for the log.
    std::string renameNote;
    // Set when no file was at the target when the run was planned: the output then never
    // replaces one that appears later, and takes the next numbered name of `numberBase` after
    // `number` instead.
    bool keepExisting = false;
    std::string numberBase; // the output path before any number was put in
    int number = 1;
    // Why this file cannot be converted at all (its RAW settings file holds a bad value, its
    // output folder cannot be created), or empty. The other files are not affected.
    std::string error;
    // No reader claims the source's name and the run passes such files over (see
    // BatchOptions::passOverNonPictures): it has no target.
    bool notPicture = false;
};

struct BatchPlan {
    std::vector<BatchFilePlan> files;
    // Things the run did to the output folders before the first file, for the log.
    std::vector<std::string> notes;
};

// Reads every settings file, creates the output sub-folders, removes what interrupted runs left
// in the output folders, and gives every file an output path of its own (OutputPathClaims), in
// selection order. Never throws: a file that cannot be planned carries its reason.
// With `touchNothing` (a dry run) no folder is created and nothing removed: the plan says what
// a run would do.
BatchPlan planBatch(const std::vector<std::string>& sources, const BatchOptions& options,
    bool touchNothing = false);

} // namespace pelmora
