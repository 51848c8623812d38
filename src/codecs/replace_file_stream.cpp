#include "codecs/replace_file_stream.h"

#include "core/pelmora_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmora {

namespace {

namespace fs = std::filesystem;

constexpr int kNameAttempts = 100;

// A link is replaced where it points, as writing through it would have done.
std::string resolveTarget(const std::string& target)
{
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            return resolved.string();
    }
    return target;
}

// Refuses targets the save could not have overwritten in place.
void checkTarget(const std::string& target, struct stat& existing, bool& exists)
{
    exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists)
        return;
    if (S_ISDIR(existing.st_mode))
        throw PelmoraError(ErrorCode::Io, std::strerror(EISDIR), target);
    if (::access(target.c_str(), W_OK) != 0)
        throw PelmoraError(ErrorCode::Io, std::strerror(errno), target);
}

std::string temporaryName(const std::string& target, unsigned suffix)
{
    fs::path path(target);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", suffix);
    return (path.parent_path() / ("." + path.filename().string() + "." + hex + ".tmp")).string();
}

int createTemporary(const std::string& target, std::string& name)
{
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = temporaryName(target, static_cast<unsigned>(random()));
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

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
    const std::string real = resolveTarget(m_target);
    struct stat existing { };
    bool exists = false;
    checkTarget(real, existing, exists);
    int fd = createTemporary(real, m_temporary);
    if (fd < 0) {
        m_temporary.clear();
        throw PelmoraError(ErrorCode::Io, std::strerror(errno), m_target);
    }
    if (exists)
        ::fchmod(fd, existing.st_mode & 07777);
    ::close(fd);
    try {
        m_file = std::make_unique<TIEFileStream>(m_temporary, FileMode::ReadWrite);
    } catch (...) {
        Discard();
        throw;
    }
    m_target = real;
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
    if (m_failure.empty())
        m_failure = std::strerror(error != 0 ? error : EIO);
}

void ReplaceFileStream::throwFailure()
{
    std::string reason = m_failure;
    Discard();
    throw PelmoraError(ErrorCode::Io, reason, m_target);
}

// Any descriptor of the file serves fsync: it writes the file's data, whoever buffered it.
void ReplaceFileStream::Commit()
{
    if (m_file == nullptr)
        fail(EBADF);
    errno = 0;
    if (m_failure.empty() && !m_file->Close())
        fail(errno);
    m_file.reset();
    if (m_failure.empty()) {
        int fd = ::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            fail(errno);
        if (fd >= 0)
            ::close(fd);
    }
    if (m_failure.empty() && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        fail(errno);
    if (!m_failure.empty())
        throwFailure();
    m_temporary.clear();
    syncFolder(m_target);
}

void ReplaceFileStream::Discard()
{
    m_file.reset();
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

} // namespace pelmora
