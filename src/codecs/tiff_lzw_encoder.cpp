#include "tiff_lzw_encoder.h"

#include "ie_stream.h"
#include "pelmora_error.h"

#include <algorithm>
#include <memory>

namespace pelmora {

namespace {

constexpr int kHashSize = 5003; // prime, so the secondary probe visits every slot
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFree = 258;
constexpr int kTableFull = 4094; // codes stop at 4093: the decoder's table lags one entry
constexpr int kMinWidth = 9;
constexpr int kMaxWidth = 12;
constexpr int kBufferSize = 254;

struct LzwStripState {
    TIEStream* out = nullptr;
    int width = kMinWidth;
    int limit = (1 << kMinWidth) - 1;
    int nextFree = kFirstFree;
    bool resetWidth = false;
    int prefix = -1;          // no byte seen yet in this strip
    uint32_t accumulator = 0; // pending bits, filled from the top
    int accumulated = 0;
    int buffered = 0;
    uint8_t buffer[kBufferSize];
    int32_t keys[kHashSize]; // byte * 4096 + prefix, -1 when free
    uint16_t codes[kHashSize];

    void clearTable() { std::fill(std::begin(keys), std::end(keys), -1); }

    void flush()
    {
        if (buffered == 0)
            return;
        const size_t want = static_cast<size_t>(buffered);
        buffered = 0;
        if (out->Write(buffer, want) != want)
            throw PelmoraError(ErrorCode::Io, "the LZW strip could not be written completely");
    }

    void putCode(int code)
    {
        accumulated += width;
        accumulator |= static_cast<uint32_t>(code) << (32 - accumulated);
        while (accumulated >= 8) {
            buffer[buffered++] = static_cast<uint8_t>(accumulator >> 24);
            accumulator <<= 8;
            accumulated -= 8;
            if (buffered == kBufferSize)
                flush();
        }
        // The TIFF convention widens one code earlier than GIF: right after the code written
        // while the next free code is 2^w - 1.
        if (resetWidth) {
            resetWidth = false;
            width = kMinWidth;
            limit = (1 << kMinWidth) - 1;
        } else if (nextFree >= limit && width < kMaxWidth) {
            ++width;
            limit = (1 << width) - 1;
        }
    }

    // Answers the slot of prefix + c, or, when the string is new, minus one minus the slot it
    // belongs in. A key 0 met while probing counts as free, as in the original compress.
    int find(int c, int key) const
    {
        int i = (c << 4) ^ prefix;
        if (keys[i] == key)
            return i;
        if (keys[i] < 0)
            return -1 - i;
        const int step = i == 0 ? 1 : kHashSize - i;
        for (;;) {
            i -= step;
            if (i < 0)
                i += kHashSize;
            if (keys[i] == key)
                return i;
            if (keys[i] <= 0)
                return -1 - i;
        }
    }

    void encode(const uint8_t* data, int count)
    {
        int pos = 0;
        if (prefix < 0 && count > 0)
            prefix = data[pos++];
        for (; pos < count; ++pos) {
            const int c = data[pos];
            const int key = (c << 12) + prefix;
            const int slot = find(c, key);
            if (slot >= 0) {
                prefix = codes[slot];
                continue;
            }
            putCode(prefix);
            prefix = c;
            if (nextFree < kTableFull) {
                keys[-1 - slot] = key;
                codes[-1 - slot] = static_cast<uint16_t>(nextFree++);
            } else {
                clearTable();
                nextFree = kFirstFree;
                resetWidth = true;
                putCode(kClearCode);
            }
        }
    }

    void finish()
    {
        if (prefix >= 0)
            putCode(prefix);
        putCode(kEndCode);
        if (accumulated > 0) {
            buffer[buffered++] = static_cast<uint8_t>(accumulator >> 24);
            accumulated = 0;
            accumulator = 0;
        }
        flush();
    }
};

} // namespace

void TIFFLZWCompress(const uint8_t* row, int count, TIEStream* out, void** state)
{
    enforce(state != nullptr, ErrorCode::InvalidArgument, "LZW: no state handle");
    auto* strip = static_cast<LzwStripState*>(*state);
    if (row == nullptr && strip == nullptr)
        return;
    try {
        if (strip == nullptr) {
            enforce(out != nullptr, ErrorCode::InvalidArgument, "LZW: no output stream");
            enforce(count >= 0, ErrorCode::InvalidArgument, "LZW: negative byte count");
            auto fresh = std::make_unique<LzwStripState>();
            fresh->out = out;
            fresh->clearTable();
            strip = fresh.release();
            *state = strip;
            strip->putCode(kClearCode);
        }
        if (row == nullptr) {
            strip->finish();
            delete strip;
            *state = nullptr;
            return;
        }
        enforce(count >= 0, ErrorCode::InvalidArgument, "LZW: negative byte count");
        strip->encode(row, count);
    } catch (...) {
        delete strip;
        *state = nullptr;
        throw;
    }
}

} // namespace pelmora
