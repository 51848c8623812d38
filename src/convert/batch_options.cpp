/*
 * Checks the output folder setting by its text alone, without asking the disk whether the folder
 * exists.
 */
#include "convert/batch_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace pelmora {

std::string batchOptionsProblem(const BatchOptions& options)
{
    if (options.folder != BatchFolder::UserFolder)
        return {};
    const std::string& folder = options.userFolder;
    // True for an empty text too. The unsigned char parameter matters for UTF-8 bytes, as isspace
    // is undefined for negative values.
    const bool blank = std::all_of(
        folder.begin(), folder.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    if (blank)
        return "no output folder is set";
    if (!std::filesystem::path(folder).is_absolute())
        return "the output folder is not a full path: '" + folder + "'";
    return {};
}

} // namespace pelmora
