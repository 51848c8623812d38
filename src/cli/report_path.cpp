/*
 * Checks the report path and then the log path before a run writes to them, and answers the first
 * problem found as a sentence for the user. Each path is compared with the run's sources first and
 * then with what already stands on disk.
 */
#include "cli/report_path.h"

#include "convert/output_path_claims.h"

#include <fstream>
#include <sys/stat.h>

namespace pelmora::cli {

namespace {

// What every report (and every report log) of this program begins with.
bool looksLikeOwnReport(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The longest beginning compared below has 14 bytes, so 16 are enough. A shorter file gives a
    // shorter string, and one that cannot be opened gives an empty one, which matches nothing.
    char head[16] = {};
    in.read(head, sizeof head);
    const std::string start(head, static_cast<size_t>(in.gcount()));
    for (const char* own :
        {"{\n  \"files\": [", "{\n  \"shard\": {", "{\"shard\": ", "{\"files\": "})
        if (start.starts_with(own))
            return true;
    return false;
}

std::string problemOf(const std::string& path, OutputPathClaims& sources)
{
    if (sources.claim(path).conflict == OutputPathClaims::Conflict::Source)
        return path + " is a source file of this run";
    struct stat st { };
    // lstat does not follow a symbolic link, so a link is refused as no regular file whatever it
    // points to. A path that cannot be looked up, as when nothing is there yet, counts as free.
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode))
        return path + " exists and is not a report file";
    // An empty file holds nothing to lose and may be replaced.
    if (st.st_size > 0 && !looksLikeOwnReport(path))
        return path + " exists and is not a report of this program; it was left as it is";
    return {};
}

} // namespace

std::string reportPathProblem(const std::string& reportPath, const std::string& logPath,
    const std::vector<std::string>& sources)
{
    for (const std::string& path : {reportPath, logPath}) {
        // Built anew for each path, so the claim made for the report is not there when the log is
        // checked.
        OutputPathClaims claims(sources);
        if (std::string problem = problemOf(path, claims); !problem.empty())
            return problem;
    }
    return {};
}

} // namespace pelmora::cli
