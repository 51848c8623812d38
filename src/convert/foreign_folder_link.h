#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace pelmora {

// Whether a link's owner may choose where the program writes: by default the user running the
// program and root, as the kernel's rule for links in shared folders has it.
using LinkOwnerTest = std::function<bool(uid_t owner)>;
bool IsTrustedLinkOwner(uid_t owner);

// Why the program must not write into `folder`: a part of its path below `trustedParent` (which
// the user chose) is a symbolic link whose owner `trusted` does not accept. Planted in place of
// a folder the program makes, such a link would carry the outputs wherever its owner chose.
// Empty when there is none; parts that do not exist yet are not looked at.
std::string ForeignFolderLinkProblem(const std::string& trustedParent, const std::string& folder,
    const LinkOwnerTest& trusted = IsTrustedLinkOwner);

} // namespace pelmora
