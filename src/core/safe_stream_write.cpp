/*
 * Writes through a stream and turns a count short of the requested one into the abort flag.
 */
#include "core/safe_stream_write.h"

namespace pelmora {

size_t SafeStreamWrite(TIEStream& stream, TProgressRec& progress, const void* buffer, size_t count)
{
    if (count == 0)
        return 0;
    size_t written = stream.Write(buffer, count);
    if (written != count)
        progress.abort();
    return written;
}

} // namespace pelmora
