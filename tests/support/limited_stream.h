#pragma once

#include "core/ie_stream.h"

namespace pelmora::test {

// A memory stream that accepts only `limit` bytes in all, like a disk that fills up: the write
// that crosses the limit is cut short and every later write moves nothing.
class LimitedStream final : public TIEStream {
public:
    explicit LimitedStream(size_t limit)
        : m_limit(limit)
    {
    }

    size_t Read(void* buffer, size_t count) override { return m_inner.Read(buffer, count); }
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin = SeekOrigin::Begin) override
    {
        return m_inner.Seek(offset, origin);
    }
    int64_t Position() const override { return m_inner.Position(); }
    int64_t Size() override { return m_inner.Size(); }

    size_t written() const { return m_written; }
    TIEMemoryStream& inner() { return m_inner; }

private:
    TIEMemoryStream m_inner;
    size_t m_limit;
    size_t m_written = 0;
};

} // namespace pelmora::test
