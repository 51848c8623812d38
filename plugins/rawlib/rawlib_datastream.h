#pragma once

#include "rawlib/rawlib_host.h"

#include <libraw_datastream.h>

#include <cstdint>
#include <vector>

namespace rawlib {

// LibRaw's input over the host's read/seek/size callbacks. The decoders read byte by byte
// (get_char) in their inner loops, so reads go through a local buffer; the plug-in never opens a
// path itself.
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
        if (m_bufferPos >= m_bufferLen && !refill())
            return -1;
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
};

} // namespace rawlib
