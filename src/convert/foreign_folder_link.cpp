/*
 * Walks the path from a chosen parent down to an output folder, one component at a time, and
 * describes the first symbolic link whose owner the given test rejects.
 */
#include "convert/foreign_folder_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace pelmora {

namespace fs = std::filesystem;

bool IsTrustedLinkOwner(uid_t owner)
{
    return owner == 0 || owner == geteuid();
}

std::string ForeignFolderLinkProblem(
    const std::string& trustedParent, const std::string& folder, const LinkOwnerTest& trusted)
{
    const fs::path parent = fs::path(trustedParent).lexically_normal();
    // With parent /a and folder /a/b/../c, normalising leaves only c to check.
    const fs::path below = fs::path(folder).lexically_normal().lexically_relative(parent);
    fs::path at = parent;
    for (const fs::path& part : below) {
        if (part.empty() || part == ".")
            continue;
        at /= part;
        struct stat entry { };
        // lstat describes the link itself; stat would report the owner of the folder it leads to.
        if (lstat(at.c_str(), &entry) != 0)
            return std::string();
        if (S_ISLNK(entry.st_mode) && !trusted(entry.st_uid))
            return "the output folder " + at.string() + " is a link owned by another user (uid "
                + std::to_string(entry.st_uid) + "), which is not followed";
    }
    return std::string();
}

} // namespace pelmora
