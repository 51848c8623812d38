#include "codecs/fax_encoder.h"

#include "codecs/fax_code_tables.h"
#include "core/pelmora_error.h"
#include "core/safe_stream_write.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pelmora {

namespace {

constexpr std::array<uint8_t, 256> makeReversedBytes()
{
    std::array<uint8_t, 256> result {};
    for (int value = 0; value < 256; ++value) {
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            reversed |= ((value >> bit) & 1) << (7 - bit);
        result[static_cast<size_t>(value)] = static_cast<uint8_t>(reversed);
    }
    return result;
}

constexpr std::array<uint8_t, 256> kReversedBytes = makeReversedBytes();

size_t rowBytes(int width)
{
    return (static_cast<size_t>(width) + 7) / 8;
}

// The first pixel at or after `start` whose colour is not `black`, or `width` when the row
// keeps that colour to its end. Whole bytes (eight at a time) of the colour are skipped.
int findChange(const uint8_t* row, int width, int start, bool black)
{
    if (start >= width)
        return width;
    const size_t bytes = rowBytes(width);
    const unsigned flip = black ? 0xFFu : 0u;
    size_t index = static_cast<size_t>(start) >> 3;
    unsigned other = (row[index] ^ flip) & (0xFFu >> (start & 7));
    while (other == 0) {
        ++index;
        const uint64_t flipWord = black ? ~uint64_t {0} : 0;
        for (; index + 8 <= bytes; index += 8) {
            uint64_t word;
            std::memcpy(&word, row + index, sizeof word);
            word ^= flipWord;
            if (word != 0) {
                if constexpr (std::endian::native == std::endian::little)
                    word = __builtin_bswap64(word);
                const size_t found = index * 8 + static_cast<size_t>(std::countl_zero(word));
                return static_cast<int>(std::min(found, static_cast<size_t>(width)));
            }
        }
        if (index >= bytes)
            return width;
        other = row[index] ^ flip;
    }
    const size_t found = index * 8 + static_cast<size_t>(std::countl_zero(other)) - 24;
    return static_cast<int>(std::min(found, static_cast<size_t>(width)));
}

// Codes into a buffer sized for the longest coding of a row, most significant bit first.
class BitSink {
public:
    BitSink(uint8_t* out, int carryBits, uint8_t carryByte)
        : m_out(out)
        , m_acc(carryBits > 0 ? carryByte >> (8 - carryBits) : 0)
        , m_count(carryBits)
    {
    }

    void put(FaxCode code) { put(code.bits, code.length); }
    void put(uint32_t bits, int length)
    {
        m_acc = (m_acc << length) | bits;
        m_count += length;
        if (m_count >= 32) {
            m_count -= 32;
            const auto word = static_cast<uint32_t>(m_acc >> m_count);
            m_out[m_pos] = static_cast<uint8_t>(word >> 24);
            m_out[m_pos + 1] = static_cast<uint8_t>(word >> 16);
            m_out[m_pos + 2] = static_cast<uint8_t>(word >> 8);
            m_out[m_pos + 3] = static_cast<uint8_t>(word);
            m_pos += 4;
        }
    }
    void padToByte()
    {
        if ((m_count & 7) != 0)
            put(0, 8 - (m_count & 7));
    }
    // Moves the whole bytes into the buffer, answers their count and hands back the rest.
    size_t finish(int& carryBits, uint8_t& carryByte)
    {
        for (; m_count >= 8; m_count -= 8)
            m_out[m_pos++] = static_cast<uint8_t>(m_acc >> (m_count - 8));
        carryBits = m_count;
        carryByte = m_count > 0 ? static_cast<uint8_t>(m_acc << (8 - m_count)) : 0;
        return m_pos;
    }

    void run(int length, bool black)
    {
        const auto& makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
        for (; length > kLongestMakeUp; length -= kLongestMakeUp)
            put(makeUp.back());
        if (length >= 64) {
            put(makeUp[static_cast<size_t>(length / 64 - 1)]);
            length &= 63;
        }
        put((black ? kBlackTerminating : kWhiteTerminating)[static_cast<size_t>(length)]);
    }

private:
    uint8_t* m_out;
    size_t m_pos = 0;
    uint64_t m_acc; // only the low m_count bits are pending
    int m_count;
};

// Alternating runs, white first, ending at the row's end.
void codeOneDimensional(BitSink& sink, const uint8_t* row, int width)
{
    bool black = false;
    for (int pos = 0; pos < width; black = !black) {
        const int next = findChange(row, width, pos, black);
        sink.run(next - pos, black);
        pos = next;
    }
}

// The T.4 two-dimensional procedure against the reference row.
void codeTwoDimensional(BitSink& sink, const uint8_t* row, const uint8_t* reference, int width)
{
    int a0 = 0; // before the first code a0 is the imaginary white pixel left of pixel 0
    bool black = false;
    bool atStart = true;
    while (a0 < width) {
        const int a1 = findChange(row, width, a0, black);
        // b1: the first change to the colour opposite a0's, right of a0.
        const int b1 = atStart
            ? findChange(reference, width, 0, false)
            : findChange(reference, width, findChange(reference, width, a0, !black), black);
        const int b2 = findChange(reference, width, b1, !black);
        atStart = false;
        if (b2 < a1) {
            sink.put(kPassCode);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            sink.put(kVerticalCodes[static_cast<size_t>(a1 - b1 + 3)]);
            a0 = a1;
            black = !black;
        } else {
            const int a2 = findChange(row, width, a1, !black);
            sink.put(kHorizontalCode);
            sink.run(a1 - a0, black);
            sink.run(a2 - a1, !black);
            a0 = a2;
        }
    }
}

// Checks the row against the strip and starts the strip on its first row. Answers whether
// this is the strip's first row.
bool beginRow(CCITTStripState& state, int width)
{
    enforce(width >= 1, ErrorCode::InvalidArgument, "fax row: the width must be at least 1");
    if (state.started) {
        enforce(width == state.width, ErrorCode::InvalidArgument,
            "fax row: the width changed within a strip");
        return false;
    }
    state.reset();
    state.started = true;
    state.width = width;
    state.reference.assign(rowBytes(width), 0); // all white
    return true;
}

// Codes through `body` into the state's buffer and writes the finished bytes at once.
template <typename Body>
void emit(CCITTStripState& state, TIEStream& out, int fillOrder, TProgressRec& progress, Body body)
{
    // At most 8 bits per pixel whatever the coding; the margin covers EOLs, tag bit, carried
    // bits and the make-up codes of long runs.
    const size_t capacity = static_cast<size_t>(state.width) * 2 + 64;
    if (state.coded.size() < capacity)
        state.coded.resize(capacity);
    BitSink sink(state.coded.data(), state.carryBits, state.carryByte);
    body(sink);
    const size_t count = sink.finish(state.carryBits, state.carryByte);
    uint8_t* data = state.coded.data();
    if (fillOrder == 2) {
        for (size_t i = 0; i < count; ++i)
            data[i] = kReversedBytes[data[i]];
    }
    SafeStreamWrite(out, progress, data, count);
}

void keepAsReference(CCITTStripState& state, const uint8_t* row)
{
    std::memcpy(state.reference.data(), row, state.reference.size());
}

// The end of a strip: the closing codes, padding, and the state back to empty.
void finishFaxStrip(
    CCITTStripState& state, TIEStream& out, int fillOrder, TProgressRec& progress, int endOfLines)
{
    if (state.started) {
        emit(state, out, fillOrder, progress, [&](BitSink& sink) {
            for (int i = 0; i < endOfLines; ++i)
                sink.put(kEndOfLine);
            sink.padToByte();
        });
    }
    state.reset();
}

} // namespace

void CCITTStripState::reset()
{
    started = false;
    width = 0;
    carryBits = 0;
    carryByte = 0;
    reference.clear();
}

void CCITTHuffmanPutLine(
    const uint8_t* row, int width, TIEStream& out, int fillOrder, TProgressRec& progress)
{
    if (row == nullptr)
        return;
    thread_local CCITTStripState rowState; // keeps the buffer between rows
    rowState.reset();
    beginRow(rowState, width);
    emit(rowState, out, fillOrder, progress, [&](BitSink& sink) {
        codeOneDimensional(sink, row, width);
        sink.padToByte();
    });
    rowState.reset();
}

void CCITTHuffmanPutLineG3(const uint8_t* row, int width, TIEStream& out, int fillOrder,
    TProgressRec& progress, CCITTStripState& state)
{
    if (row == nullptr) {
        finishFaxStrip(state, out, fillOrder, progress, 1);
        return;
    }
    beginRow(state, width);
    emit(state, out, fillOrder, progress, [&](BitSink& sink) {
        sink.put(kEndOfLine);
        codeOneDimensional(sink, row, width);
    });
}

void CCITTHuffmanPutLineG32D(const uint8_t* row, int width, TIEStream& out, int fillOrder,
    TProgressRec& progress, CCITTStripState& state)
{
    if (row == nullptr) {
        finishFaxStrip(state, out, fillOrder, progress, 1);
        return;
    }
    const bool first = beginRow(state, width);
    emit(state, out, fillOrder, progress, [&](BitSink& sink) {
        sink.put(kEndOfLine);
        sink.put(first ? 1 : 0, 1);
        if (first)
            codeOneDimensional(sink, row, width);
        else
            codeTwoDimensional(sink, row, state.reference.data(), width);
    });
    keepAsReference(state, row);
}

void CCITTHuffmanPutLineG4(const uint8_t* row, int width, TIEStream& out, int fillOrder,
    TProgressRec& progress, CCITTStripState& state)
{
    if (row == nullptr) {
        finishFaxStrip(state, out, fillOrder, progress, 2);
        return;
    }
    beginRow(state, width);
    emit(state, out, fillOrder, progress,
        [&](BitSink& sink) { codeTwoDimensional(sink, row, state.reference.data(), width); });
    keepAsReference(state, row);
}

} // namespace pelmora
