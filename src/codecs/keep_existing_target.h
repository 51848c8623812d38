#pragma once

#include <functional>
#include <string>

namespace pelmora {

// A save that must not replace a file: by default a ReplaceFileStream's commit replaces what is
// at its target. While an object of this class lives on a thread, a commit on that thread to
// `target` keeps a file that is there by then, however late it appeared (another program, a
// second run into the same folder): the new file takes the first free name that `alternative`
// gives (1, 2, ... as long as it answers a path) and placedAt() says where it went. The check
// and the rename are one step, so no file that appears in between is lost.
class KeepExistingTarget {
public:
    using Alternative = std::function<std::string(int attempt)>;

    KeepExistingTarget(std::string target, Alternative alternative);
    ~KeepExistingTarget();
    KeepExistingTarget(const KeepExistingTarget&) = delete;
    KeepExistingTarget& operator=(const KeepExistingTarget&) = delete;

    // Where the save put the file ("" before it did).
    const std::string& placedAt() const { return m_placedAt; }

    // The object for `target` on this thread, or nullptr.
    static KeepExistingTarget* forTarget(const std::string& target);

    // Moves `from` to the target or its first free alternative, never replacing a file; sets
    // placedAt(). Answers 0, or the errno of the failure (EEXIST when no alternative is free).
    int place(const std::string& from);

private:
    std::string m_target;
    Alternative m_alternative;
    std::string m_placedAt;
    KeepExistingTarget* m_outer;
};

// Renames `from` to `to` unless `to` exists (as one step where the file system can); answers 0
// or the errno, EEXIST when `to` is there.
int RenameWithoutReplacing(const std::string& from, const std::string& to);

} // namespace pelmora
