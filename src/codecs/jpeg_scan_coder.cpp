#include "codecs/jpeg_scan_coder.h"

#include "codecs/jpeg_exception.h"

#include "core/large_buffer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelmora {

namespace {

// Correction bits a refinement scan may hold back before it must end its band run: the
// library's buffer of 1000 bits, less one block's worth.
constexpr unsigned kMaxPendingCorrectionBits = 1000 - 64 + 1;
constexpr unsigned kMaxEobRun = 0x7FFF;

int magnitudeBits(unsigned value)
{
    return static_cast<int>(std::bit_width(value));
}

uint32_t lowBits(uint32_t value, int count)
{
    return value & ((uint32_t(1) << count) - 1);
}

// The bits of a signed value as JPEG codes them after its size category: the value itself
// when positive, its one's complement when negative.
uint32_t valueBits(int value, int size)
{
    return lowBits(static_cast<uint32_t>(value < 0 ? value - 1 : value), size);
}

// Masks over a block's 64 coefficients (zig-zag order, bit k for coefficient k; blocks start
// on 16-byte boundaries), after the point transform by `al`: which are nonzero, which were
// nonzero before this refinement already (magnitude 2 or more), which have the bit a
// refinement sends as correction, and which are negative.
struct BlockMasks {
    uint64_t significant = 0;
    uint64_t old = 0;
    uint64_t correction = 0;
    uint64_t negative = 0;
};

#if defined(__SSE2__)
// The 16 lanes of two compare results as a 16-bit mask.
inline uint64_t laneBits(__m128i low, __m128i high)
{
    return static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

template <bool kRefine> BlockMasks blockMasks(const int16_t* block, int al)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i significantAbove = _mm_set1_epi16(static_cast<int16_t>((1 << al) - 1));
    const __m128i oldAbove = _mm_set1_epi16(static_cast<int16_t>((2 << al) - 1));
    const __m128i shift = _mm_cvtsi32_si128(al);
    BlockMasks m;
    for (int i = 0; i < 64; i += 16) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(block + i));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(block + i + 8));
        const __m128i absA = _mm_max_epi16(a, _mm_sub_epi16(zero, a));
        const __m128i absB = _mm_max_epi16(b, _mm_sub_epi16(zero, b));
        m.significant |= laneBits(_mm_cmpgt_epi16(absA, significantAbove),
                             _mm_cmpgt_epi16(absB, significantAbove))
            << i;
        m.negative |= laneBits(_mm_cmplt_epi16(a, zero), _mm_cmplt_epi16(b, zero)) << i;
        if constexpr (kRefine) {
            m.old |= laneBits(_mm_cmpgt_epi16(absA, oldAbove), _mm_cmpgt_epi16(absB, oldAbove))
                << i;
            const __m128i bitA = _mm_and_si128(_mm_srl_epi16(absA, shift), one);
            const __m128i bitB = _mm_and_si128(_mm_srl_epi16(absB, shift), one);
            m.correction |= laneBits(_mm_cmpeq_epi16(bitA, one), _mm_cmpeq_epi16(bitB, one)) << i;
        }
    }
    return m;
}
#else
template <bool kRefine> BlockMasks blockMasks(const int16_t* block, int al)
{
    BlockMasks m;
    for (int k = 0; k < 64; ++k) {
        const int value = block[k];
        const int magnitude = (value < 0 ? -value : value) >> al;
        m.significant |= uint64_t(magnitude != 0) << k;
        m.negative |= uint64_t(value < 0) << k;
        m.old |= uint64_t(magnitude > 1) << k;
        m.correction |= uint64_t(magnitude & 1) << k;
    }
    return m;
}
#endif

// Bits [first, first + count) of `mask`, moved down to bit 0.
inline uint64_t bandBits(uint64_t mask, int first, int count)
{
    const uint64_t band = mask >> first;
    return count >= 64 ? band : band & ((uint64_t(1) << count) - 1);
}

// The bits of `value` at the set bits of `mask`, packed in order of position, the lowest
// position becoming the most significant bit (the order a scan sends them in).
struct PortableGather {
    static uint64_t gather(uint64_t value, uint64_t mask)
    {
        uint64_t packed = 0;
        while (mask != 0) {
            packed = (packed << 1) | ((value >> std::countr_zero(mask)) & 1);
            mask &= mask - 1;
        }
        return packed;
    }
};

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define PELMORA_BIT_INSTRUCTIONS 1
// The same with the processor's bit extraction: packed lowest position first, then reversed.
struct ExtractGather {
    __attribute__((target("popcnt,bmi,bmi2"))) static uint64_t gather(uint64_t value, uint64_t mask)
    {
        const uint64_t packed = __builtin_ia32_pext_di(value, mask);
        const int count = __builtin_popcountll(mask);
        return count == 0 ? 0 : reverseBits(packed) >> (64 - count);
    }
    __attribute__((target("popcnt,bmi,bmi2"))) static uint64_t reverseBits(uint64_t v)
    {
        v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
        v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
        v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
        return __builtin_bswap64(v);
    }
};
#endif

// Positions strictly between `after` (may be -1) and `before`.
inline uint64_t between(int after, int before)
{
    const uint64_t below = (uint64_t(1) << before) - 1;
    return after < 0 ? below : below & ~((uint64_t(2) << after) - 1);
}

} // namespace

// Big-endian bit writer with the 0xFF 0x00 byte stuffing of entropy-coded segments.
class JpegBitWriter {
public:
    explicit JpegBitWriter(JpegScanBytes& out)
        : m_out(out)
    {
        m_out.m_size = 0;
        m_out.reserve(1 << 16);
    }

    // `bits` holds exactly `count` (at most 32) significant bits.
    void put(uint32_t bits, int count)
    {
        m_acc = (m_acc << count) | bits;
        m_count += count;
        if (m_count >= 32) {
            m_count -= 32;
            word(static_cast<uint32_t>(m_acc >> m_count));
        }
    }

    // Fills the last byte with one bits.
    void finish()
    {
        const int pad = (8 - m_count % 8) % 8;
        put((uint32_t(1) << pad) - 1, pad);
        while (m_count >= 8) {
            m_count -= 8;
            byte(static_cast<uint8_t>(m_acc >> m_count));
        }
    }

private:
    void room(size_t bytes)
    {
        if (m_out.m_size + bytes > m_out.m_capacity)
            m_out.reserve(std::max(m_out.m_capacity * 2, m_out.m_size + bytes));
    }

    void byte(uint8_t b)
    {
        room(2);
        m_out.m_data[m_out.m_size++] = b;
        if (b == 0xFF)
            m_out.m_data[m_out.m_size++] = 0;
    }

    void word(uint32_t w)
    {
        // A byte 0xFF is a zero byte of ~w; only then does the word need stuffing.
        const uint32_t inverted = ~w;
        if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
            room(4);
            uint8_t* p = m_out.m_data + m_out.m_size;
            p[0] = static_cast<uint8_t>(w >> 24);
            p[1] = static_cast<uint8_t>(w >> 16);
            p[2] = static_cast<uint8_t>(w >> 8);
            p[3] = static_cast<uint8_t>(w);
            m_out.m_size += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8)
            byte(static_cast<uint8_t>(w >> shift));
    }

    JpegScanBytes& m_out;
    uint64_t m_acc = 0;
    int m_count = 0;
};

namespace {

[[noreturn]] void missingCode()
{
    throw EIEJpegException("Missing Huffman code table entry");
}

// Where symbols go: counted for the optimal tables, or coded.
class CountSink {
public:
    static constexpr bool kWrites = false;
    static uint64_t gather(uint64_t, uint64_t) { return 0; }
    explicit CountSink(JpegSymbolCounts& counts)
        : m_counts(counts)
    {
    }
    void dc(int table, int symbol, uint32_t, int count)
    {
        ++m_counts.dc[table][symbol];
        m_counts.extraBits += static_cast<uint64_t>(count);
    }
    void ac(int table, int symbol, uint32_t, int count)
    {
        ++m_counts.ac[table][symbol];
        m_counts.extraBits += static_cast<uint64_t>(count);
    }
    void raw(uint32_t, int count) { m_counts.extraBits += static_cast<uint64_t>(count); }

private:
    JpegSymbolCounts& m_counts;
};

template <class Gather> class WriteSink {
public:
    static constexpr bool kWrites = true;
    static uint64_t gather(uint64_t value, uint64_t mask) { return Gather::gather(value, mask); }
    WriteSink(const JpegScanTables& tables, JpegScanBytes& out)
        : m_tables(tables)
        , m_writer(out)
    {
    }
    void dc(int table, int symbol, uint32_t bits, int count)
    {
        code(*m_tables.dc[table], symbol, bits, count);
    }
    void ac(int table, int symbol, uint32_t bits, int count)
    {
        code(*m_tables.ac[table], symbol, bits, count);
    }
    void raw(uint32_t bits, int count) { m_writer.put(bits, count); }
    void finish() { m_writer.finish(); }

private:
    void code(const JpegHuffmanCodes& codes, int symbol, uint32_t bits, int count)
    {
        const int length = codes.length[symbol];
        if (length == 0)
            missingCode();
        m_writer.put((codes.code[symbol] << count) | bits, length + count);
    }

    const JpegScanTables& m_tables;
    JpegBitWriter m_writer;
};

// Calls visit(plane index within the scan, block) for every block the scan codes, in order:
// whole MCUs (dummy blocks included) when interleaved, the real blocks row by row otherwise.
template <class Visit>
void forEachBlock(const JpegCoefficients& coefficients, const JpegScanLayout& scan, Visit&& visit)
{
    if (!scan.interleaved()) {
        const JpegCoefficientPlane& plane
            = coefficients.planes[static_cast<size_t>(scan.components[0])];
        for (int row = 0; row < plane.blocksHigh(); ++row)
            for (int col = 0; col < plane.blocksWide(); ++col)
                visit(0, plane.block(row, col));
        return;
    }
    for (int mcuRow = 0; mcuRow < coefficients.mcusHigh; ++mcuRow) {
        for (int mcuCol = 0; mcuCol < coefficients.mcusWide; ++mcuCol) {
            for (int ci = 0; ci < scan.componentCount; ++ci) {
                const JpegCoefficientPlane& plane
                    = coefficients.planes[static_cast<size_t>(scan.components[ci])];
                const int v = plane.vSamp(), h = plane.hSamp();
                for (int y = 0; y < v; ++y)
                    for (int x = 0; x < h; ++x)
                        visit(ci, plane.block(mcuRow * v + y, mcuCol * h + x));
            }
        }
    }
}

template <class Sink>
void sequentialScan(const JpegCoefficients& c, const JpegScanLayout& scan, Sink& sink)
{
    std::array<int, 4> lastDc {};
    forEachBlock(c, scan, [&](int ci, const int16_t* block) {
        const int diff = block[0] - lastDc[ci];
        lastDc[ci] = block[0];
        const int dcSize = magnitudeBits(static_cast<unsigned>(diff < 0 ? -diff : diff));
        sink.dc(scan.dcTable[ci], dcSize, valueBits(diff, dcSize), dcSize);
        uint64_t nonzero = blockMasks<false>(block, 0).significant & ~uint64_t(1);
        const int table = scan.acTable[ci];
        int previous = 0;
        while (nonzero != 0) {
            const int k = std::countr_zero(nonzero);
            nonzero &= nonzero - 1;
            int run = k - previous - 1;
            previous = k;
            for (; run > 15; run -= 16)
                sink.ac(table, 0xF0, 0, 0);
            const int value = block[k];
            const int size = magnitudeBits(static_cast<unsigned>(value < 0 ? -value : value));
            sink.ac(table, (run << 4) + size, valueBits(value, size), size);
        }
        if (previous < 63)
            sink.ac(table, 0x00, 0, 0);
    });
}

template <class Sink>
void dcFirstScan(const JpegCoefficients& c, const JpegScanLayout& scan, Sink& sink)
{
    std::array<int, 4> lastDc {};
    forEachBlock(c, scan, [&](int ci, const int16_t* block) {
        const int value = block[0] >> scan.Al; // arithmetic shift, as the library's
        const int diff = value - lastDc[ci];
        lastDc[ci] = value;
        const int size = magnitudeBits(static_cast<unsigned>(diff < 0 ? -diff : diff));
        sink.dc(scan.dcTable[ci], size, valueBits(diff, size), size);
    });
}

template <class Sink>
void dcRefineScan(const JpegCoefficients& c, const JpegScanLayout& scan, Sink& sink)
{
    forEachBlock(c, scan, [&](int, const int16_t* block) {
        sink.raw(static_cast<uint32_t>(block[0] >> scan.Al) & 1u, 1);
    });
}

// The state an AC band carries from block to block: the run of blocks that ended early, and
// (in refinement scans) the correction bits that belong after that run's symbol.
template <class Sink> class BandRun {
public:
    BandRun(Sink& sink, int table)
        : m_sink(sink)
        , m_table(table)
    {
    }

    unsigned blocks() const { return m_run; }
    unsigned pendingBits() const { return m_pendingBits; }

    void emit()
    {
        if (m_run == 0)
            return;
        const int size = magnitudeBits(m_run) - 1;
        m_sink.ac(m_table, size << 4, lowBits(m_run, size), size);
        m_run = 0;
        for (const auto& [bits, count] : m_pending)
            emitBits(bits, count);
        m_pending.clear();
        m_pendingBits = 0;
    }

    // Counts one more block in the run, with its `count` correction bits.
    void extend(uint64_t bits, int count)
    {
        ++m_run;
        if (count == 0)
            return;
        m_pendingBits += static_cast<unsigned>(count);
        if constexpr (Sink::kWrites)
            m_pending.emplace_back(bits, count);
    }

    // Sends `count` (up to 64) bits, the most significant first.
    void emitBits(uint64_t bits, int count)
    {
        if (count > 32) {
            m_sink.raw(static_cast<uint32_t>(bits >> 32), count - 32);
            count = 32;
        }
        if (count > 0)
            m_sink.raw(static_cast<uint32_t>(bits), count);
    }

private:
    Sink& m_sink;
    int m_table;
    unsigned m_run = 0;
    unsigned m_pendingBits = 0;
    std::vector<std::pair<uint64_t, int>> m_pending;
};

template <class Sink>
void acFirstScan(const JpegCoefficients& c, const JpegScanLayout& scan, Sink& sink)
{
    const int table = scan.acTable[0];
    const int length = scan.Se - scan.Ss + 1;
    BandRun<Sink> run(sink, table);
    forEachBlock(c, scan, [&](int, const int16_t* block) {
        const int16_t* band = block + scan.Ss;
        uint64_t nonzero = bandBits(blockMasks<false>(block, scan.Al).significant, scan.Ss, length);
        if (nonzero != 0)
            run.emit();
        const bool endsEarly = nonzero == 0 || 63 - std::countl_zero(nonzero) < length - 1;
        int previous = -1;
        while (nonzero != 0) {
            const int k = std::countr_zero(nonzero);
            nonzero &= nonzero - 1;
            int zeros = k - previous - 1;
            previous = k;
            for (; zeros > 15; zeros -= 16)
                sink.ac(table, 0xF0, 0, 0);
            const int value = band[k];
            const int magnitude = (value < 0 ? -value : value) >> scan.Al;
            const int size = magnitudeBits(static_cast<unsigned>(magnitude));
            const uint32_t bits
                = lowBits(static_cast<uint32_t>(value < 0 ? ~magnitude : magnitude), size);
            sink.ac(table, (zeros << 4) + size, bits, size);
        }
        if (endsEarly) {
            run.extend(0, 0);
            if (run.blocks() == kMaxEobRun)
                run.emit();
        }
    });
    run.emit();
}

// Codes a refinement segment: the zero and old coefficients after the previous new one (or the
// band start) up to the new coefficient at `position`. Runs of 16 zeros go out as escapes at
// the first coefficient after them, each followed by the correction bits gathered so far.
template <class Sink>
void refineSegment(Sink& sink, BandRun<Sink>& run, int table, const BlockMasks& m,
    uint64_t inBetween, int position)
{
    const uint64_t zeroPositions = inBetween & ~m.significant;
    const int zeros = std::popcount(zeroPositions);
    const uint32_t sign = ((m.negative >> position) & 1) != 0 ? 0u : 1u;
    if (zeros <= 15 || !Sink::kWrites) {
        for (int escapes = zeros >> 4; escapes > 0; --escapes)
            sink.ac(table, 0xF0, 0, 0);
        sink.ac(table, ((zeros & 15) << 4) + 1, sign, 1);
        const uint64_t old = inBetween & m.old;
        run.emitBits(Sink::gather(m.correction, old), std::popcount(old));
        return;
    }
    uint64_t pendingBits = 0;
    int pendingCount = 0;
    int previous = -1;
    int run16 = 0;
    for (uint64_t rest = (inBetween & m.significant) | (uint64_t(1) << position); rest != 0;
         rest &= rest - 1) {
        const int k = std::countr_zero(rest);
        run16 += std::popcount(
            zeroPositions & (previous < 0 ? (uint64_t(1) << k) - 1 : between(previous, k)));
        previous = k;
        while (run16 > 15) {
            sink.ac(table, 0xF0, 0, 0);
            run16 -= 16;
            run.emitBits(pendingBits, pendingCount);
            pendingBits = 0;
            pendingCount = 0;
        }
        if (k == position)
            break;
        pendingBits = (pendingBits << 1) | ((m.correction >> k) & 1);
        ++pendingCount;
    }
    sink.ac(table, (run16 << 4) + 1, sign, 1);
    run.emitBits(pendingBits, pendingCount);
}

template <class Sink>
void acRefineScan(const JpegCoefficients& c, const JpegScanLayout& scan, Sink& sink)
{
    const int table = scan.acTable[0];
    const int length = scan.Se - scan.Ss + 1;
    BandRun<Sink> run(sink, table);
    forEachBlock(c, scan, [&](int, const int16_t* block) {
        BlockMasks m = blockMasks<true>(block, scan.Al);
        m.significant = bandBits(m.significant, scan.Ss, length);
        m.old = bandBits(m.old, scan.Ss, length);
        m.correction = bandBits(m.correction, scan.Ss, length);
        m.negative = bandBits(m.negative, scan.Ss, length);
        uint64_t fresh = m.significant & ~m.old;
        // Before this block's first symbol, the run of earlier blocks goes out.
        if (fresh != 0)
            run.emit();
        const int lastNew = fresh != 0 ? 63 - std::countl_zero(fresh) : -1;
        int previous = -1;
        while (fresh != 0) {
            const int k = std::countr_zero(fresh);
            fresh &= fresh - 1;
            const uint64_t inBetween = previous < 0 ? (uint64_t(1) << k) - 1 : between(previous, k);
            refineSegment(sink, run, table, m, inBetween, k);
            previous = k;
        }
        if (lastNew < length - 1) {
            // The band ends early; the old coefficients after the last new one still send
            // their correction bits, after the run's symbol.
            const uint64_t after = lastNew < 0 ? m.old : m.old & ~((uint64_t(2) << lastNew) - 1);
            run.extend(Sink::gather(m.correction, after), std::popcount(after));
            if (run.blocks() == kMaxEobRun || run.pendingBits() > kMaxPendingCorrectionBits)
                run.emit();
        }
    });
    run.emit();
}

template <class Sink>
void codeScan(const JpegCoefficients& c, const JpegScanLayout& scan, Sink& sink)
{
    if (!scan.progressive)
        sequentialScan(c, scan, sink);
    else if (scan.isDcBand() && scan.Ah == 0)
        dcFirstScan(c, scan, sink);
    else if (scan.isDcBand())
        dcRefineScan(c, scan, sink);
    else if (scan.Ah == 0)
        acFirstScan(c, scan, sink);
    else
        acRefineScan(c, scan, sink);
}

} // namespace

JpegHuffmanCodes DeriveJpegHuffmanCodes(const uint8_t bits[17], const uint8_t* values)
{
    JpegHuffmanCodes codes;
    uint32_t code = 0;
    int p = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < bits[length]; ++i, ++p) {
            codes.code[values[p]] = code++;
            codes.length[values[p]] = static_cast<uint8_t>(length);
        }
        code <<= 1;
    }
    return codes;
}

JpegScanBytes::~JpegScanBytes()
{
    release();
}

JpegScanBytes::JpegScanBytes(JpegScanBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

JpegScanBytes& JpegScanBytes::operator=(JpegScanBytes&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void JpegScanBytes::reserve(size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    auto* grown = static_cast<uint8_t*>(std::realloc(m_data, capacity));
    if (grown == nullptr)
        throw std::bad_alloc();
    AdviseHugePages(grown + m_capacity, capacity - m_capacity);
    m_data = grown;
    m_capacity = capacity;
}

void JpegScanBytes::release()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

namespace {

// Each coder is compiled twice, everything inlined into it: for any x86-64, and for processors
// with bit-counting and bit-extraction instructions, chosen at run time.
__attribute__((flatten)) void countPortable(
    const JpegCoefficients& coefficients, const JpegScanLayout& scan, JpegSymbolCounts& counts)
{
    CountSink sink(counts);
    codeScan(coefficients, scan, sink);
}

__attribute__((flatten)) void encodePortable(const JpegCoefficients& coefficients,
    const JpegScanLayout& scan, const JpegScanTables& tables, JpegScanBytes& out)
{
    WriteSink<PortableGather> sink(tables, out);
    codeScan(coefficients, scan, sink);
    sink.finish();
}

#if PELMORA_BIT_INSTRUCTIONS
bool hasBitInstructions()
{
    static const bool has = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi")
        && __builtin_cpu_supports("bmi2");
    return has;
}

__attribute__((target("popcnt,bmi,bmi2"), flatten)) void countWithBitInstructions(
    const JpegCoefficients& coefficients, const JpegScanLayout& scan, JpegSymbolCounts& counts)
{
    CountSink sink(counts);
    codeScan(coefficients, scan, sink);
}

__attribute__((target("popcnt,bmi,bmi2"), flatten)) void encodeWithBitInstructions(
    const JpegCoefficients& coefficients, const JpegScanLayout& scan, const JpegScanTables& tables,
    JpegScanBytes& out)
{
    WriteSink<ExtractGather> sink(tables, out);
    codeScan(coefficients, scan, sink);
    sink.finish();
}
#endif

} // namespace

void CountJpegScanSymbols(
    const JpegCoefficients& coefficients, const JpegScanLayout& scan, JpegSymbolCounts& counts)
{
#if PELMORA_BIT_INSTRUCTIONS
    if (hasBitInstructions())
        return countWithBitInstructions(coefficients, scan, counts);
#endif
    countPortable(coefficients, scan, counts);
}

void EncodeJpegScan(const JpegCoefficients& coefficients, const JpegScanLayout& scan,
    const JpegScanTables& tables, JpegScanBytes& out)
{
#if PELMORA_BIT_INSTRUCTIONS
    if (hasBitInstructions())
        return encodeWithBitInstructions(coefficients, scan, tables, out);
#endif
    encodePortable(coefficients, scan, tables, out);
}

} // namespace pelmora
