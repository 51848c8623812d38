#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace pelmora {

// The temporary files that a file is written to before it replaces its target. They are hidden
// and sit beside the target (so the final step is a rename within one file system), and their
// names end in ".pelmora-" + 16 random hexadecimal digits + ".tmp"; the target's name in front is
// shortened where needed, so that the whole fits the folder's name limit whenever the target's
// own name does.
//
// A writer creates its temporary exclusively (never through a link, never reusing a name that
// exists) and holds a lock on it for as long as the file exists under that name. A temporary
// that nobody holds locked belongs to a writer that was killed: it is stale, and the next run
// into its folder removes it.

struct LockedTemporary {
    int fd = -1;      // open for reading and writing; the lock goes with it
    std::string path; // folder of the target + the temporary's name
};

// Creates and locks a new temporary for `target`, with the mode the umask gives new files. The
// temporary answered is locked and still under its name: when another run's cleanup removed
// the new file before the lock was taken, another name is tried. `afterCreate` is called
// between the creation and the lock (tests play that cleanup there).
// Throws PelmoraError(Io, reason, target) when the folder takes no new file.
LockedTemporary CreateLockedTemporary(const std::string& target,
    const std::function<void(const std::string& path)>& afterCreate = {});

// True for a file name of the pattern above.
bool IsWriteTemporaryName(std::string_view fileName);

// Removes from `folder` the stale temporaries of the pattern above that were last changed before
// `changedBefore`: regular files that no process holds locked (the lock is taken before the
// file is removed, so a writer can never lose its file to this). Anything that cannot be examined
// or removed is left alone. Answers how many were removed.
int RemoveStaleWriteTemporaries(
    const std::string& folder, std::chrono::system_clock::time_point changedBefore);

} // namespace pelmora
