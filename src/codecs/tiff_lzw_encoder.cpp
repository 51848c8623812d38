#include "codecs/tiff_lzw_encoder.h"

#include "core/ie_stream.h"
#include "core/pelmora_error.h"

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
constexpr uint32_t kFreeSlot = ~uint32_t {0};

// Writes a filled output buffer; kept out of line, it is rare next to the coding.
[[gnu::noinline]] void writeBuffer(TIEStream* out, const uint8_t* buffer, int count)
{
    const auto want = static_cast<size_t>(count);
    if (count > 0 && out->Write(buffer, want) != want)
        throw PelmoraError(ErrorCode::Io, "the LZW strip could not be written completely");
}

// The coder's scalars: code width, dictionary fill, the string being matched, pending bits.
struct LzwCoder {
    int width = kMinWidth;
    int limit = (1 << kMinWidth) - 1;
    int nextFree = kFirstFree;
    bool resetWidth = false;
    int prefix = -1;          // no byte seen yet in this strip
    uint32_t accumulator = 0; // pending bits, filled from the top
    int accumulated = 0;
    int buffered = 0;
};

struct LzwStripState {
    TIEStream* out = nullptr;
    LzwCoder coder;
    uint8_t buffer[kBufferSize + 1]; // one spare byte: codes store two bytes unconditionally
    // Each slot packs the string's key (byte * 4096 + prefix, 20 bits) above its code (12
    // bits), so one load answers both; all ones marks a free slot, which no key can produce
    // because codes stop at 4093.
    uint32_t table[kHashSize];

    void clearTable() { std::fill(std::begin(table), std::end(table), kFreeSlot); }

    [[gnu::always_inline]] void putCode(int code)
    {
        // Fewer than 8 bits wait before, so 1 or 2 whole bytes are ready after: both are
        // stored and `ready` says how many of them are kept.
        coder.accumulated += coder.width;
        coder.accumulator |= static_cast<uint32_t>(code) << (32 - coder.accumulated);
        const int ready = coder.accumulated >> 3;
        buffer[coder.buffered] = static_cast<uint8_t>(coder.accumulator >> 24);
        buffer[coder.buffered + 1] = static_cast<uint8_t>(coder.accumulator >> 16);
        coder.buffered += ready;
        coder.accumulator <<= 8 * ready;
        coder.accumulated &= 7;
        if (coder.buffered >= kBufferSize) {
            writeBuffer(out, buffer, kBufferSize);
            buffer[0] = buffer[kBufferSize];
            coder.buffered -= kBufferSize;
        }
        // The TIFF convention widens one code earlier than GIF: right after the code written
        // while the next free code is 2^w - 1.
        if (coder.resetWidth) {
            coder.resetWidth = false;
            coder.width = kMinWidth;
            coder.limit = (1 << kMinWidth) - 1;
        } else if (coder.nextFree >= coder.limit && coder.width < kMaxWidth) {
            ++coder.width;
            coder.limit = (1 << coder.width) - 1;
        }
    }

    // Answers the slot holding `key` (byte * 4096 + prefix), or, when the string is new, minus
    // one minus the slot it belongs in. The probe sequence is the classic compress one: from
    // the primary slot i, steps of 5003 - i (1 when i = 0) backwards around the table, until
    // the key or a free slot; a key 0 met while probing counts as free, and only a really free
    // primary slot ends the search there.
    int find(int primary, uint32_t key) const
    {
        const uint32_t packed = key << 12;
        auto holds = [packed](uint32_t slot) { return (slot ^ packed) < 4096u; };
        int i = primary;
        if (holds(table[i]))
            return i;
        if (table[i] == kFreeSlot)
            return -1 - i;
        const int step = i == 0 ? 1 : kHashSize - i;
        for (;;) {
            i -= step;
            if (i < 0)
                i += kHashSize;
            if (holds(table[i]))
                return i;
            if (table[i] == kFreeSlot || table[i] < 4096u)
                return -1 - i;
        }
    }

    void start()
    {
        clearTable();
        putCode(kClearCode);
    }

    void encode(const uint8_t* data, int count)
    {
        int pos = 0;
        if (coder.prefix < 0 && count > 0)
            coder.prefix = data[pos++];
        // The string being matched stays in a register; as a member it would be reloaded after
        // every byte stored into the buffer.
        int current = coder.prefix;
        for (; pos < count; ++pos) {
            const int c = data[pos];
            const auto key = static_cast<uint32_t>((c << 12) + current);
            const int slot = find((c << 4) ^ current, key);
            if (slot >= 0) {
                current = static_cast<int>(table[slot] & 4095u);
                continue;
            }
            putCode(current);
            current = c;
            if (coder.nextFree < kTableFull) {
                table[-1 - slot] = key << 12 | static_cast<uint32_t>(coder.nextFree++);
            } else {
                clearTable();
                coder.nextFree = kFirstFree;
                coder.resetWidth = true;
                putCode(kClearCode);
            }
        }
        coder.prefix = current;
    }

    void finish()
    {
        if (coder.prefix >= 0)
            putCode(coder.prefix);
        putCode(kEndCode);
        if (coder.accumulated > 0)
            buffer[coder.buffered++] = static_cast<uint8_t>(coder.accumulator >> 24);
        writeBuffer(out, buffer, coder.buffered);
        coder.buffered = 0;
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
            strip = fresh.release();
            *state = strip;
            strip->start();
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
