#pragma once

#include "core/ie_stream.h"

#include <memory>
#include <string>

namespace pelmora {

// A file written under a temporary name in the target's folder (codecs/write_temporaries.h) and
// moved over the target only by Commit(), so that a failed or aborted save never leaves a
// truncated file behind and never damages the file it was to replace. The first write that fails
// remembers the system's reason. Not committed (destroyed, or Discard()ed): the temporary file
// is removed. Every error names the target, never the temporary.
//
// What may be replaced: a regular file with a write permission bit that the caller may write
// (a file without any write bit is protected, for root too, as rm and cp treat it), or a link,
// which is replaced itself (the file it leads to is never touched). A folder, a FIFO or a device
// is refused. The new file gets the mode the umask gives, except that a file of the caller's own
// keeps its permission bits (set-id bits never carry over).
class ReplaceFileStream final : public TIEStream {
public:
    // Creates the temporary file. Throws PelmoraError(Io, reason, target) when the folder takes
    // no new file, or when the target exists and may not be replaced.
    explicit ReplaceFileStream(std::string target);
    ~ReplaceFileStream() override;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin = SeekOrigin::Begin) override;
    int64_t Position() const override;
    int64_t Size() override;

    // Flushes, syncs to disk, checks the target again and renames over it (or, under a
    // KeepExistingTarget for the target, puts it where no file is replaced). Throws
    // PelmoraError(Io) with the reason of the first failed write, flush, sync or rename, or of a
    // target that may no longer be replaced; the temporary file is then removed and the target is
    // unchanged.
    void Commit();
    // Closes and removes the temporary file.
    void Discard();

    // The reason of the first failed write ("" when every write went through).
    const std::string& failure() const { return m_failure; }
    const std::string& target() const { return m_target; }
    const std::string& temporaryPath() const { return m_temporary; }

private:
    void fail(int error);
    void fail(const std::string& reason);
    [[noreturn]] void throwFailure();

    std::string m_target;
    std::string m_temporary;
    int m_lockFd = -1; // the temporary's own descriptor, holding its lock until it is gone
    std::unique_ptr<TIEFileStream> m_file;
    std::string m_failure;
};

} // namespace pelmora
