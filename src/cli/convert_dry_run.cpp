/*
 * Plans the batch with the given options and turns each planned file of the shard into one line of
 * text. Only an error recorded in the plan raises the exit status; a skipped file or one that is
 * no picture does not by itself.
 */
#include "cli/convert_dry_run.h"

#include "convert/batch_file_conversion.h"
#include "convert/batch_plan.h"

namespace pelmora::cli {

namespace {

std::string planLine(const BatchFilePlan& file)
{
    if (file.notPicture)
        return file.source + ": " + kNotPictureReason;
    if (!file.error.empty())
        return file.source + ": fails: " + file.error;
    std::string line = file.source + " -> " + file.target.path;
    if (!file.keepReason.empty())
        return line + ": skipped: " + file.keepReason;
    if (!file.renameNote.empty())
        line += " (" + file.renameNote + ")";
    return line;
}

} // namespace

int printDryRun(
    const std::vector<std::string>& sources, const BatchOptions& options, std::FILE* out)
{
    const BatchPlan plan = planBatch(sources, options, true);
    // Shards take turns through the plan: shard 2 of 3 starts at index 1 and goes on to 4 and 7.
    // Without shards the loop visits 0, 1, 2 and so on.
    const size_t first = options.shardCount > 0 ? static_cast<size_t>(options.shardIndex - 1) : 0;
    const size_t step = options.shardCount > 0 ? static_cast<size_t>(options.shardCount) : 1;
    int status = 0;
    for (size_t i = first; i < plan.files.size(); i += step) {
        std::fprintf(out, "%s\n", planLine(plan.files[i]).c_str());
        if (!plan.files[i].error.empty())
            status = 1;
    }
    return status;
}

} // namespace pelmora::cli
