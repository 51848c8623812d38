#pragma once

#include "convert/batch_options.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pelmora::cli {

// What a run would do, one line per file of the run (of its shard), written to `out`, without
// writing anything: "SOURCE -> OUTPUT", with "(why the name is numbered)" after it, or
// "SOURCE -> OUTPUT: skipped: REASON" for an output the if-exists rule keeps, "SOURCE: not a
// picture, skipped", or "SOURCE: fails: REASON" for a file that cannot be planned. Whether a
// picture can be read is not known until it is read. Answers the exit status: 1 when a file
// would fail, else 0.
int printDryRun(
    const std::vector<std::string>& sources, const BatchOptions& options, std::FILE* out);

} // namespace pelmora::cli
