/*
 * Serves LibRaw's reads from a window of the file held in memory, going to the host's callbacks
 * only when that window runs out. The logical position is the window's start plus the offset in
 * it, so whatever moves one must keep the other in step. Seeking touches only this state; the
 * host's own stream is moved later, when bytes are next fetched. Reads also count the bytes
 * delivered and missing, from which the decoder judges whether the image data was there.
 */
#include "rawlib/rawlib_datastream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace rawlib {

namespace {
constexpr size_t kBufferSize = 256 * 1024;
// Larger reads bypass the buffer.
constexpr size_t kDirectReadMin = kBufferSize / 2;
constexpr size_t kMaxCallbackChunk = 64u << 20;
} // namespace

CallbackDatastream::CallbackDatastream(const HostCallbacks& host)
    : m_host(host)
    , m_buffer(kBufferSize)
{
    // Without usable callbacks the size stays 0, so readHost() returns before calling any of them;
    // a negative size counts as empty.
    if (m_host.canRead())
        m_size = std::max<int64_t>(0, m_host.size(m_host.context));
}

int CallbackDatastream::valid()
{
    return m_host.canRead() ? 1 : 0;
}

size_t CallbackDatastream::readHost(int64_t position, uint8_t* out, size_t count)
{
    if (position >= m_size)
        return 0;
    if (m_readHook != nullptr)
        m_readHook(m_readHookContext);
    count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), m_size - position));
    // Sequential fetches find the host already in place and skip the seek.
    if (m_hostPos != position) {
        m_hostPos = m_host.seek(position, m_host.context);
        if (m_hostPos != position) {
            // Forgetting the position forces a new seek on the next fetch.
            m_hostPos = -1;
            return 0;
        }
    }
    size_t done = 0;
    while (done < count) {
        // The chunk limit keeps the count within the callback's 32-bit range.
        const auto chunk = static_cast<int32_t>(std::min(count - done, kMaxCallbackChunk));
        const int32_t got = m_host.read(out + done, chunk, m_host.context);
        if (got <= 0 || got > chunk)
            break;
        done += static_cast<size_t>(got);
    }
    m_hostPos = position + static_cast<int64_t>(done);
    return done;
}

bool CallbackDatastream::refill()
{
    // Must be taken before the fields below change, since tell() is computed from them.
    const INT64 position = tell();
    m_bufferStart = position;
    m_bufferPos = 0;
    m_bufferLen = readHost(position, m_buffer.data(), m_buffer.size());
    return m_bufferLen > 0;
}

int CallbackDatastream::read(void* ptr, size_t size, size_t nmemb)
{
    size_t total = 0;
    if (size == 0 || nmemb == 0 || __builtin_mul_overflow(size, nmemb, &total))
        return 0;
    auto* out = static_cast<uint8_t*>(ptr);
    size_t done = 0;
    while (done < total) {
        if (m_bufferPos < m_bufferLen) {
            const size_t n = std::min(total - done, m_bufferLen - m_bufferPos);
            std::memcpy(out + done, m_buffer.data() + m_bufferPos, n);
            m_bufferPos += n;
            // The buffered bytes go first, and the rest decides the route: with 50 KiB buffered, a
            // 200 KiB read fetches its last 150 KiB directly, while a 150 KiB read refills for its
            // last 100 KiB.
            done += n;
        } else if (total - done >= kDirectReadMin) {
            const INT64 position = tell();
            const size_t n = readHost(position, out + done, total - done);
            // Leaves an empty window just past the bytes read, so tell() stays right and the next
            // small read refills there.
            m_bufferStart = position + static_cast<INT64>(n);
            m_bufferLen = m_bufferPos = 0;
            done += n;
            if (n == 0)
                break;
        } else if (!refill()) {
            break;
        }
    }
    // Some decoders use the whole buffer whatever the read answered; what was not read must not
    // be whatever the memory held before.
    m_deliveredBytes += done;
    if (done < total) {
        std::memset(out + done, 0, total - done);
        m_missingBytes += total - done;
    }
    // Only whole items count, though the position moves past a partial one too: 10 bytes of 4-byte
    // items answer 2.
    const size_t items = done / size;
    return static_cast<int>(std::min<size_t>(items, std::numeric_limits<int>::max()));
}

int CallbackDatastream::seek(INT64 offset, int whence)
{
    INT64 target = 0;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = tell() + offset;
        break;
    case SEEK_END:
        target = m_size + offset;
        break;
    default:
        return -1;
    }
    // A target outside the file is not an error; it lands on the nearest end.
    target = std::clamp<INT64>(target, 0, m_size);
    // The window's end is included: the buffer is then simply used up, and the next read refills
    // from there.
    if (target >= m_bufferStart && target <= m_bufferStart + static_cast<INT64>(m_bufferLen)) {
        m_bufferPos = static_cast<size_t>(target - m_bufferStart);
    } else {
        m_bufferStart = target;
        m_bufferLen = m_bufferPos = 0;
    }
    return 0;
}

char* CallbackDatastream::gets(char* str, int sz)
{
    if (str == nullptr || sz < 1)
        return nullptr;
    int n = 0;
    // Keeps one byte for the terminator. The newline is stored as well, and null is returned if
    // nothing was read.
    while (n < sz - 1) {
        const int c = get_char();
        if (c < 0)
            break;
        str[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    str[n] = '\0';
    return n == 0 ? nullptr : str;
}

int CallbackDatastream::scanf_one(const char* fmt, void* val)
{
    // Same contract as LibRaw's own buffer stream: parse from the current position and step
    // over the token.
    char text[64] = {};
    const INT64 start = tell();
    // Reads at most 63 bytes, so the last zero of `text` always ends the string for sscanf.
    const int got = read(text, 1, sizeof(text) - 1);
    seek(start, SEEK_SET);
    if (got <= 0)
        return EOF;
    const int result = std::sscanf(text, fmt, val);
    if (result > 0) {
        int skipped = 0;
        while (skipped < got) {
            // Stepping before testing lets a single leading separator pass. From "12 34" the first
            // call moves 2 bytes, and the next starts at the space and still steps over "34".
            ++skipped;
            const char c = text[skipped];
            if (c == '\0' || c == ' ' || c == '\t' || c == '\n' || skipped > 24)
                break;
        }
        seek(start + skipped, SEEK_SET);
    }
    return result;
}

} // namespace rawlib
