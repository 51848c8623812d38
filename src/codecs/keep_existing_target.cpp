/*
 * Moves a finished file to its target name without overwriting one already there, trying
 * alternative names when the target is taken. Live guard objects form a per-thread chain from the
 * innermost outwards, and a lookup by target path finds the one in charge.
 */
#include "codecs/keep_existing_target.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmora {

namespace {

thread_local KeepExistingTarget* t_innermost = nullptr;

bool refusedFlag(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool refusedLink(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

} // namespace

int RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EEXIST is not among the refusals, so a taken name is reported at once and the fallbacks are
    // not tried.
    if (!refusedFlag(errno))
        return errno;
    // A file system without the flag: a second name cannot replace anything either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (!refusedLink(errno))
        return errno;
    // Neither (FAT file systems take no links): look, then rename; only a file that appears
    // between the two steps could still be lost.
    struct stat st { };
    // lstat does not follow links, so even a dangling symbolic link counts as a taken name.
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

KeepExistingTarget::KeepExistingTarget(std::string target, Alternative alternative)
    : m_target(std::move(target))
    , m_alternative(std::move(alternative))
    , m_outer(t_innermost)
{
    t_innermost = this;
}

KeepExistingTarget::~KeepExistingTarget()
{
    // Restoring the outer guard requires guards on a thread to be destroyed in reverse order of
    // creation.
    t_innermost = m_outer;
}

KeepExistingTarget* KeepExistingTarget::forTarget(const std::string& target)
{
    for (KeepExistingTarget* k = t_innermost; k != nullptr; k = k->m_outer)
        if (k->m_target == target)
            return k;
    return nullptr;
}

int KeepExistingTarget::place(const std::string& from)
{
    std::string to = m_target;
    // The target itself is tried first. If it is taken, alternative(1) is next, then
    // alternative(2), until a name is free, another error occurs or the answer is empty.
    for (int attempt = 1; !to.empty(); ++attempt) {
        const int error = RenameWithoutReplacing(from, to);
        if (error == 0) {
            m_placedAt = to;
            return 0;
        }
        if (error != EEXIST)
            return error;
        to = m_alternative ? m_alternative(attempt) : std::string();
    }
    return EEXIST;
}

} // namespace pelmora
