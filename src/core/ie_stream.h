#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pelmora {

enum class SeekOrigin { Begin, Current, End };

// A random-access byte stream. Reads and writes answer how many bytes they moved: a short read
// means the end was reached, a short write means the medium refused the rest (disk full, no
// permission) and is the caller's to notice. Not thread-safe.
class TIEStream {
public:
    virtual ~TIEStream() = default;
    TIEStream() = default;
    TIEStream(const TIEStream&) = delete;
    TIEStream& operator=(const TIEStream&) = delete;

    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // Moves the position and answers the new one; a position before 0 is clamped to 0.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin = SeekOrigin::Begin) = 0;
    virtual int64_t Position() const = 0;
    virtual int64_t Size() = 0;

    // Reads exactly `count` bytes or answers false (the position is then unspecified).
    bool ReadExact(void* buffer, size_t count) { return Read(buffer, count) == count; }
    // Bytes from the position to the end, never negative.
    int64_t Remaining();
};

enum class FileMode {
    Read,      // existing file, read only
    Create,    // new or truncated file, read and write
    ReadWrite, // existing file, read and write (appending pages to a TIFF)
};

// A file on disk, buffered. Opening failures throw PelmoraError(Io) naming the path. Only
// regular files open: a folder, a FIFO or a device is refused without waiting for a writer or
// reading forever.
class TIEFileStream final : public TIEStream {
public:
    TIEFileStream(const std::string& path, FileMode mode);
    // Takes over an open descriptor of a regular file (read and write); `path` only names it.
    TIEFileStream(int fd, const std::string& path);
    ~TIEFileStream() override;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin = SeekOrigin::Begin) override;
    int64_t Position() const override;
    int64_t Size() override;

    // Flushes buffered data and answers false when the system refused any of it.
    bool Flush();
    // Flushes and closes; answers false when any write, the flush or the close failed.
    bool Close();
    const std::string& path() const { return m_path; }

private:
    TIEFileStream(int fd, const std::string& path, bool readOnly);

    std::string m_path;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

// A stream in memory. It either owns a growing buffer, or reads a caller's buffer in place
// (the caller keeps that buffer alive; writing to such a stream fails).
class TIEMemoryStream final : public TIEStream {
public:
    TIEMemoryStream() = default;
    explicit TIEMemoryStream(std::vector<uint8_t> data);
    TIEMemoryStream(const void* data, size_t size); // read-only view

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin = SeekOrigin::Begin) override;
    int64_t Position() const override { return m_position; }
    int64_t Size() override { return static_cast<int64_t>(size()); }

    const uint8_t* data() const { return m_view != nullptr ? m_view : m_buffer.data(); }
    size_t size() const { return m_view != nullptr ? m_viewSize : m_buffer.size(); }
    // The owned bytes; empty for a view.
    std::vector<uint8_t>& buffer() { return m_buffer; }
    std::vector<uint8_t> takeBuffer();
    void Clear();

private:
    std::vector<uint8_t> m_buffer;
    const uint8_t* m_view = nullptr;
    size_t m_viewSize = 0;
    int64_t m_position = 0;
};

} // namespace pelmora
