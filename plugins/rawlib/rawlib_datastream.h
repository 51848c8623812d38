#pragma once

#include "rawlib/rawlib_host.h"

#include <libraw_datastream.h>

#include <cstdint>
#include <vector>

namespace rawlib {

// LibRaw's input over the host's read/seek/size callbacks. The decoders read byte by byte
// (get_char) in their inner loops, so reads go through a local buffer; the plug-in never opens a
// path itself. A read that stops short at the end of the data fills the rest of the caller's
// buffer with zeros.
class CallbackDatastream final : public LibRaw_abstract_datastream {
public:
    explicit CallbackDatastream(const HostCallbacks& host);

    int valid() override;
    int read(void* ptr, size_t size, size_t nmemb) override;
    int seek(INT64 offset, int whence) override;
    INT64 tell() override { return m_bufferStart + static_cast<INT64>(m_bufferPos); }
    INT64 size() override { return m_size; }
    int get_char() override
    {
        if (m_bufferPos >= m_bufferLen && !refill()) {
            ++m_missingBytes;
            return -1;
        }
        ++m_deliveredBytes;
        return m_buffer[m_bufferPos++];
    }
    char* gets(char* str, int sz) override;
    int scanf_one(const char* fmt, void* val) override;
    int eof() override { return tell() >= m_size ? 1 : 0; }
    void* make_jas_stream() override { return nullptr; }

    // Called before each read from the host (a buffer refill or a large read), while the
    // decoder fills its buffers.
    void setReadHook(void (*hook)(void* context), void* context)
    {
        m_readHook = hook;
        m_readHookContext = context;
    }

    // Bytes that reads asked for beyond the end of the data since the last reset: a decoder that
    // wants far more than its read-ahead is decoding a file whose image data is not there.
    uint64_t missingBytes() const { return m_missingBytes; }
    // Bytes that reads delivered since the last reset.
    uint64_t deliveredBytes() const { return m_deliveredBytes; }
    void resetCounts()
    {
        m_missingBytes = 0;
        m_deliveredBytes = 0;
    }

private:
    // Loads the buffer at the current position; false at the end of the data.
    bool refill();
    // Reads straight from the host at `position`; answers the bytes read.
    size_t readHost(int64_t position, uint8_t* out, size_t count);

    const HostCallbacks& m_host;
    INT64 m_size = 0;
    std::vector<uint8_t> m_buffer;
    INT64 m_bufferStart = 0; // file position of m_buffer[0]
    size_t m_bufferLen = 0;
    size_t m_bufferPos = 0;
    int64_t m_hostPos = -1; // where the host's stream stands, -1 when unknown
    void (*m_readHook)(void*) = nullptr;
    void* m_readHookContext = nullptr;
    uint64_t m_missingBytes = 0;
    uint64_t m_deliveredBytes = 0;
};

} // namespace rawlib
