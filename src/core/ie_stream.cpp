/*
 * Implements byte streams over a stdio file and over memory. A file path is first opened as a
 * descriptor, checked to be a regular file and only then wrapped in a buffered FILE. Because
 * writes are buffered, a disk error may surface later than the Write that caused it, so failures
 * collect in a flag that Flush and Close report. The memory stream works on its own vector or on a
 * caller's bytes, and a non-null view pointer marks the second, read-only case.
 */
#include "core/ie_stream.h"

#include "core/pelmora_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pelmora {

int64_t TIEStream::Remaining()
{
    // A memory stream can be positioned past its end; size 10 at position 15 gives 0, not -5.
    return std::max<int64_t>(0, Size() - Position());
}

namespace {

int openFlags(FileMode mode)
{
    switch (mode) {
    case FileMode::Read:
        return O_RDONLY;
    case FileMode::Create:
        // O_TRUNC is left out on purpose: openRegularFile truncates only once it knows the file is
        // a regular one.
        return O_RDWR | O_CREAT;
    case FileMode::ReadWrite:
        return O_RDWR;
    }
    return O_RDONLY;
}

// Why a file that opened is still not one we read or write.
std::string notRegularReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return std::strerror(EISDIR);
    if (S_ISFIFO(mode))
        return "is a FIFO (named pipe), not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    return "is not a regular file";
}

// Opening does not wait (a FIFO without a writer would block the open itself); the type is
// checked on the descriptor, so nothing can be swapped in between.
int openRegularFile(const std::string& path, FileMode mode)
{
    const int fd = ::open(path.c_str(), openFlags(mode) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        throw PelmoraError(ErrorCode::Io, std::strerror(errno), path);
    // The order matters: the type is checked before anything is changed, O_NONBLOCK served only
    // the open and is removed again, and truncation comes last so that a refused file keeps its
    // content. The first step that fails supplies the message.
    struct stat st { };
    std::string problem;
    if (::fstat(fd, &st) != 0)
        problem = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        problem = notRegularReason(st.st_mode);
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        problem = std::strerror(errno);
    else if (mode == FileMode::Create && ::ftruncate(fd, 0) != 0)
        problem = std::strerror(errno);
    // The reason was stored as text before this point because close may change errno.
    if (!problem.empty()) {
        ::close(fd);
        throw PelmoraError(ErrorCode::Io, problem, path);
    }
    return fd;
}

int whence(SeekOrigin origin)
{
    switch (origin) {
    case SeekOrigin::Begin:
        return SEEK_SET;
    case SeekOrigin::Current:
        return SEEK_CUR;
    case SeekOrigin::End:
        return SEEK_END;
    }
    return SEEK_SET;
}

// Large enough that writing a 24 MP image is a few hundred system calls, not thousands.
constexpr size_t kFileBufferSize = 1 << 20;

} // namespace

TIEFileStream::TIEFileStream(const std::string& path, FileMode mode)
    : TIEFileStream(openRegularFile(path, mode), path, mode == FileMode::Read)
{
}

// Ownership of fd passes to the stream at once: it is closed here if fdopen fails, otherwise by
// Close or the destructor.
TIEFileStream::TIEFileStream(int fd, const std::string& path)
    : TIEFileStream(fd, path, false)
{
}

TIEFileStream::TIEFileStream(int fd, const std::string& path, bool readOnly)
    : m_path(path)
{
    // The mode must suit the access the descriptor was opened with. With "r+b", C stdio requires a
    // Seek or Flush between a write and a following read, and a Seek between a read and a
    // following write; callers must provide them.
    m_file = ::fdopen(fd, readOnly ? "rb" : "r+b");
    if (m_file == nullptr) {
        const int error = errno;
        ::close(fd);
        throw PelmoraError(ErrorCode::Io, std::strerror(error), path);
    }
    // setvbuf has to come before any other operation on the FILE.
    std::setvbuf(m_file, nullptr, _IOFBF, kFileBufferSize);
}

// The result of fclose is dropped here, so a writer that needs to know whether its data arrived
// must call Close first.
TIEFileStream::~TIEFileStream()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

size_t TIEFileStream::Read(void* buffer, size_t count)
{
    if (m_file == nullptr || count == 0)
        return 0;
    return std::fread(buffer, 1, count, m_file);
}

size_t TIEFileStream::Write(const void* buffer, size_t count)
{
    if (m_file == nullptr || count == 0)
        return 0;
    size_t written = std::fwrite(buffer, 1, count, m_file);
    // The flag is never reset, so one short write makes every later Flush and Close answer false.
    if (written != count)
        m_failed = true;
    return written;
}

int64_t TIEFileStream::Seek(int64_t offset, SeekOrigin origin)
{
    if (m_file == nullptr)
        return 0;
    // fseeko refuses a negative absolute offset, so that case goes to the start instead. The
    // answer is read back from the file, not computed.
    if (fseeko(m_file, offset, whence(origin)) != 0 && origin == SeekOrigin::Begin && offset < 0)
        fseeko(m_file, 0, SEEK_SET);
    return Position();
}

int64_t TIEFileStream::Position() const
{
    return m_file == nullptr ? 0 : static_cast<int64_t>(ftello(m_file));
}

int64_t TIEFileStream::Size()
{
    if (m_file == nullptr)
        return 0;
    // fstat sees only what has reached the system; without the flush, bytes still in the stdio
    // buffer would be missing from the size.
    std::fflush(m_file);
    struct stat st { };
    if (fstat(fileno(m_file), &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_size);
}

bool TIEFileStream::Flush()
{
    if (m_file != nullptr && std::fflush(m_file) != 0)
        m_failed = true;
    return !m_failed;
}

// Calling it again is harmless and repeats the first verdict.
bool TIEFileStream::Close()
{
    if (m_file == nullptr)
        return !m_failed;
    Flush();
    if (std::fclose(m_file) != 0)
        m_failed = true;
    // fclose ends the FILE even when it fails, so the pointer must not be used or closed again.
    m_file = nullptr;
    return !m_failed;
}

TIEMemoryStream::TIEMemoryStream(std::vector<uint8_t> data)
    : m_buffer(std::move(data))
{
}

// The bytes are not copied.
TIEMemoryStream::TIEMemoryStream(const void* data, size_t size)
    : m_view(static_cast<const uint8_t*>(data))
    , m_viewSize(size)
{
    // An empty view still counts as read-only, so give it a valid pointer.
    if (m_view == nullptr)
        m_view = reinterpret_cast<const uint8_t*>("");
}

size_t TIEMemoryStream::Read(void* buffer, size_t count)
{
    const size_t total = size();
    // Also keeps the subtraction below from wrapping. With 10 bytes at position 8, a request for 5
    // yields 2.
    if (m_position < 0 || static_cast<uint64_t>(m_position) >= total)
        return 0;
    size_t n = std::min(count, total - static_cast<size_t>(m_position));
    std::memcpy(buffer, data() + m_position, n);
    m_position += static_cast<int64_t>(n);
    return n;
}

size_t TIEMemoryStream::Write(const void* buffer, size_t count)
{
    if (m_view != nullptr)
        return 0;
    if (count == 0)
        return 0;
    // Writing inside the buffer overwrites without shrinking it. Writing past the end fills the
    // gap with zeros: 4 bytes, position 10 and count 2 give 12 bytes, of which 4 to 9 are zero.
    size_t end = static_cast<size_t>(m_position) + count;
    if (end > m_buffer.size())
        m_buffer.resize(end);
    std::memcpy(m_buffer.data() + m_position, buffer, count);
    m_position = static_cast<int64_t>(end);
    return count;
}

int64_t TIEMemoryStream::Seek(int64_t offset, SeekOrigin origin)
{
    int64_t base = 0;
    if (origin == SeekOrigin::Current)
        base = m_position;
    else if (origin == SeekOrigin::End)
        base = static_cast<int64_t>(size());
    int64_t target = 0;
    // A sum that does not fit in int64_t goes to 0 just like a negative one. A target past the end
    // is accepted.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        target = 0;
    m_position = target;
    return m_position;
}

std::vector<uint8_t> TIEMemoryStream::takeBuffer()
{
    m_position = 0;
    // The exchange leaves the stream with a definite empty buffer, ready for reuse.
    return std::exchange(m_buffer, {});
}

void TIEMemoryStream::Clear()
{
    m_buffer.clear();
    // Dropping the view turns a read-only stream into an empty one that accepts writes.
    m_view = nullptr;
    m_viewSize = 0;
    m_position = 0;
}

} // namespace pelmora
