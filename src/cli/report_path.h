#pragma once

#include <string>
#include <vector>

namespace pelmora::cli {

// Why `--report reportPath` (or its log beside it, `logPath`) must not be written by a run of
// `sources`, or "": a source of the run (however its path is spelt, another hard link of it),
// or an existing file that is no report of this program (a picture above all). A report of an
// earlier run is replaced, as is its log.
std::string reportPathProblem(const std::string& reportPath, const std::string& logPath,
    const std::vector<std::string>& sources);

} // namespace pelmora::cli
