#pragma once

#include "core/ie_stream.h"

#include <memory>
#include <string>

namespace pelmora {

// A file written under a temporary name in the target's folder and moved over the target only
// by Commit(), so that a failed or aborted save never leaves a truncated file behind and never
// damages the file it was to replace. The first write that fails remembers the system's reason.
// Not committed (destroyed, or Discard()ed): the temporary file is removed.
class ReplaceFileStream final : public TIEStream {
public:
    // Creates the temporary file. Throws PelmoraError(Io, reason, target) when the folder takes
    // no new file, or when the target exists and may not be written.
    explicit ReplaceFileStream(std::string target);
    ~ReplaceFileStream() override;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin = SeekOrigin::Begin) override;
    int64_t Position() const override;
    int64_t Size() override;

    // Flushes, syncs to disk, closes and renames over the target. Throws PelmoraError(Io) with
    // the reason of the first failed write, flush, sync or rename; the temporary file is then
    // removed and the target is unchanged.
    void Commit();
    // Closes and removes the temporary file.
    void Discard();

    // The reason of the first failed write ("" when every write went through).
    const std::string& failure() const { return m_failure; }
    const std::string& target() const { return m_target; }
    const std::string& temporaryPath() const { return m_temporary; }

private:
    void fail(int error);
    [[noreturn]] void throwFailure();

    std::string m_target;
    std::string m_temporary;
    std::unique_ptr<TIEFileStream> m_file;
    std::string m_failure;
};

} // namespace pelmora
