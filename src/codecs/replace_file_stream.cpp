/*
 * Writes a file under a locked temporary name and puts it in place at the end. The constructor
 * checks the target and opens the temporary through two descriptors, one for the stream and one
 * that keeps the lock. Writes record their first failure in m_failure; Commit skips its remaining
 * steps once a failure is set, then throws it. Discard is the shared way out for errors and for
 * destruction without Commit. After Commit or Discard the stream holds no file, and reads, writes
 * and positions answer 0.
 */
#include "codecs/replace_file_stream.h"

#include "core/pelmora_error.h"

#include "codecs/keep_existing_target.h"
#include "codecs/write_temporaries.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmora {

namespace {

namespace fs = std::filesystem;

std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why `target` may not be replaced ("" when it may). A file of the caller's own leaves its
// permission bits in `keepMode`.
std::string targetProblem(const std::string& target, std::optional<mode_t>& keepMode)
{
    keepMode.reset();
    struct stat st { };
    // lstat looks at a link itself, not at the file it leads to. A missing target is no problem.
    if (::lstat(target.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : std::string(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode))
        return "is not a regular file, so it was left as it is";
    // Tested apart from faccessat, which lets root write even a file of mode 0444.
    if ((st.st_mode & 0222) == 0)
        return "the file is read-only (mode " + modeText(st.st_mode) + "), so it was left as it is";
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return std::strerror(errno);
    if (st.st_uid == ::geteuid())
        keepMode = st.st_mode & 0777;
    return {};
}

// A rename changes the folder, so the folder is synced too for the new name to outlast a crash. A
// bare file name has an empty parent path and means the current folder.
void syncFolder(const std::string& target)
{
    fs::path folder = fs::path(target).parent_path();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

ReplaceFileStream::ReplaceFileStream(std::string target)
    : m_target(std::move(target))
{
    std::optional<mode_t> keepMode;
    const std::string problem = targetProblem(m_target, keepMode);
    if (!problem.empty())
        throw PelmoraError(ErrorCode::Io, problem, m_target);
    LockedTemporary temporary = CreateLockedTemporary(m_target);
    m_temporary = std::move(temporary.path);
    m_lockFd = temporary.fd;
    const int writeFd = ::fcntl(m_lockFd, F_DUPFD_CLOEXEC, 0);
    try {
        if (writeFd < 0)
            throw PelmoraError(ErrorCode::Io, std::strerror(errno), m_target);
        m_file = std::make_unique<TIEFileStream>(writeFd, m_target);
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the temporary is
        // removed here.
        Discard();
        throw;
    }
}

ReplaceFileStream::~ReplaceFileStream()
{
    Discard();
}

size_t ReplaceFileStream::Read(void* buffer, size_t count)
{
    return m_file != nullptr ? m_file->Read(buffer, count) : 0;
}

size_t ReplaceFileStream::Write(const void* buffer, size_t count)
{
    if (m_file == nullptr)
        return 0;
    // Cleared so that an older error isn't reported for this write; a short write that leaves
    // errno at 0 is reported as EIO.
    errno = 0;
    size_t written = m_file->Write(buffer, count);
    if (written != count)
        fail(errno);
    return written;
}

int64_t ReplaceFileStream::Seek(int64_t offset, SeekOrigin origin)
{
    return m_file != nullptr ? m_file->Seek(offset, origin) : 0;
}

int64_t ReplaceFileStream::Position() const
{
    return m_file != nullptr ? m_file->Position() : 0;
}

int64_t ReplaceFileStream::Size()
{
    return m_file != nullptr ? m_file->Size() : 0;
}

void ReplaceFileStream::fail(int error)
{
    fail(std::string(std::strerror(error != 0 ? error : EIO)));
}

void ReplaceFileStream::fail(const std::string& reason)
{
    // An empty reason leaves m_failure empty, which lets Commit pass the result of targetProblem
    // straight in.
    if (m_failure.empty())
        m_failure = reason;
}

void ReplaceFileStream::throwFailure()
{
    std::string reason = m_failure;
    Discard();
    throw PelmoraError(ErrorCode::Io, reason, m_target);
}

// The lock stays on the temporary until it has its final name, so that no cleanup can take it
// away in between.
void ReplaceFileStream::Commit()
{
    if (m_file == nullptr)
        fail(EBADF);
    errno = 0;
    if (m_failure.empty() && !m_file->Close())
        fail(errno);
    m_file.reset();
    // m_lockFd refers to the same open file, so it can still sync what the closed stream wrote.
    if (m_failure.empty() && ::fsync(m_lockFd) != 0)
        fail(errno);
    if (KeepExistingTarget* keeping = KeepExistingTarget::forTarget(m_target)) {
        if (m_failure.empty())
            if (const int error = keeping->place(m_temporary); error != 0)
                fail(error);
    } else {
        std::optional<mode_t> keepMode;
        if (m_failure.empty())
            fail(targetProblem(m_target, keepMode));
        // Set before the rename, so the file doesn't first show up under the target's name with
        // other permissions.
        if (m_failure.empty() && keepMode)
            ::fchmod(m_lockFd, *keepMode);
        if (m_failure.empty() && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            fail(errno);
    }
    if (!m_failure.empty())
        throwFailure();
    // Emptied so that the destructor's Discard doesn't unlink a name this stream no longer owns.
    m_temporary.clear();
    ::close(m_lockFd);
    m_lockFd = -1;
    syncFolder(m_target);
}

void ReplaceFileStream::Discard()
{
    m_file.reset();
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

} // namespace pelmora
