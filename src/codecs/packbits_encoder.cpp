#include "codecs/packbits_encoder.h"

#include "core/pelmora_error.h"
#include "core/safe_stream_write.h"

#include <cstring>

namespace pelmora {

namespace {

constexpr int kMaxRun = 128;
constexpr int kMinRun = 4;      // shorter runs cost no less as literals
constexpr size_t kChunk = 8192; // fits a 128-byte literal plus its header many times over

// Collects the packed bytes and hands them to the stream in large pieces.
class PackedOutput {
public:
    PackedOutput(TIEStream& out, TProgressRec& progress)
        : m_out(out)
        , m_progress(progress)
    {
    }

    void literal(const uint8_t* bytes, int count)
    {
        reserve(static_cast<size_t>(count) + 1);
        m_buffer[m_used++] = static_cast<uint8_t>(count - 1);
        std::memcpy(m_buffer + m_used, bytes, static_cast<size_t>(count));
        m_used += static_cast<size_t>(count);
    }

    void run(uint8_t value, int count)
    {
        reserve(2);
        m_buffer[m_used++] = static_cast<uint8_t>(1 - count);
        m_buffer[m_used++] = value;
    }

    // Answers false once the stream refused bytes.
    bool flush()
    {
        if (m_used > 0 && !m_progress.aborted())
            m_failed = SafeStreamWrite(m_out, m_progress, m_buffer, m_used) != m_used || m_failed;
        m_used = 0;
        return !m_failed;
    }

private:
    void reserve(size_t bytes)
    {
        if (m_used + bytes > kChunk)
            flush();
    }

    TIEStream& m_out;
    TProgressRec& m_progress;
    uint8_t m_buffer[kChunk];
    size_t m_used = 0;
    bool m_failed = false;
};

int runLength(const uint8_t* row, int pos, int count)
{
    const int end = count - pos < kMaxRun ? count : pos + kMaxRun;
    const uint8_t value = row[pos];
    int last = pos + 1;
    while (last < end && row[last] == value)
        ++last;
    return last - pos;
}

} // namespace

void packBitsEncodeRow(const uint8_t* row, int count, TIEStream& out, TProgressRec& progress)
{
    enforce(count >= 0, ErrorCode::InvalidArgument, "PackBits: negative byte count");
    if (count == 0)
        return;
    PackedOutput packed(out, progress);
    int start = 0; // first byte of the pending literal sequence
    int pos = 0;
    while (pos < count) {
        const int run = runLength(row, pos, count);
        if (run >= kMinRun) {
            if (pos > start)
                packed.literal(row + start, pos - start);
            packed.run(row[pos], run);
            pos += run;
            start = pos;
        } else if (pos - start == kMaxRun) {
            packed.literal(row + start, kMaxRun);
            start = pos; // the bytes at pos are looked at again
        } else {
            // The bytes inside a short run have shorter runs still: take them all at once as
            // long as the literal sequence has room.
            pos += pos - start + run <= kMaxRun ? run : 1;
        }
    }
    if (pos > start)
        packed.literal(row + start, pos - start);
    packed.flush();
}

} // namespace pelmora
