/*
 * Forwards writes until a byte total is spent; seeking back to overwrite regains no allowance.
 */
#include "tests/support/limited_stream.h"

#include <algorithm>

namespace pelmora::test {

size_t LimitedStream::Write(const void* buffer, size_t count)
{
    size_t allowed = std::min(count, m_limit - m_written);
    size_t n = m_inner.Write(buffer, allowed);
    m_written += n;
    return n;
}

} // namespace pelmora::test
