#pragma once

// Internal to the JPEG writer: Huffman coding of one scan from the coefficients, bit for bit
// what the library's sequential and progressive coders write for the same scan and tables,
// including how they count symbols for optimal tables and where they cut end-of-band runs.

#include "codecs/jpeg_coefficients.h"

#include <array>
#include <cstdint>
#include <vector>

namespace pelmora {

constexpr int kJpegHuffTables = 4;

// One scan of the script, with the Huffman table numbers of each component in it.
struct JpegScanLayout {
    int componentCount = 0;
    std::array<int, 4> components {}; // plane indexes
    std::array<int, 4> dcTable {};
    std::array<int, 4> acTable {};
    int Ss = 0, Se = 63, Ah = 0, Al = 0;
    bool progressive = false;

    bool isDcBand() const { return Ss == 0; }
    bool interleaved() const { return componentCount > 1; }
};

// Symbol frequencies of one scan, per table number (257 entries each, as the library's table
// builder expects). A progressive scan codes either DC or AC symbols.
struct JpegSymbolCounts {
    std::array<std::array<long, 257>, kJpegHuffTables> dc {};
    std::array<std::array<long, 257>, kJpegHuffTables> ac {};
    uint64_t extraBits = 0; // bits sent besides the codes: values, run lengths, corrections
};

// The coded bytes of a scan. Its memory is not zero-filled first: a scan of a large picture
// runs to tens of megabytes, written once.
class JpegScanBytes {
public:
    JpegScanBytes() = default;
    ~JpegScanBytes();
    JpegScanBytes(JpegScanBytes&& other) noexcept;
    JpegScanBytes& operator=(JpegScanBytes&& other) noexcept;
    JpegScanBytes(const JpegScanBytes&) = delete;
    JpegScanBytes& operator=(const JpegScanBytes&) = delete;

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    // Room for at least `capacity` bytes; keeps the data. Throws std::bad_alloc.
    void reserve(size_t capacity);
    void release();

private:
    friend class JpegBitWriter;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// A Huffman table as codes: code and length for each symbol (length 0: not in the table).
struct JpegHuffmanCodes {
    std::array<uint32_t, 256> code {};
    std::array<uint8_t, 256> length {};
};

// Builds the codes of a table given as the counts of codes per length and the symbols.
JpegHuffmanCodes DeriveJpegHuffmanCodes(const uint8_t bits[17], const uint8_t* values);

struct JpegScanTables {
    std::array<const JpegHuffmanCodes*, kJpegHuffTables> dc {};
    std::array<const JpegHuffmanCodes*, kJpegHuffTables> ac {};
};

// Counts the symbols the scan codes.
void CountJpegScanSymbols(
    const JpegCoefficients& coefficients, const JpegScanLayout& scan, JpegSymbolCounts& counts);

// Codes the scan with `tables` into `out` (entropy-coded segment with byte stuffing, the last
// byte padded with one bits). Throws EIEJpegException when a symbol has no code.
void EncodeJpegScan(const JpegCoefficients& coefficients, const JpegScanLayout& scan,
    const JpegScanTables& tables, JpegScanBytes& out);

} // namespace pelmora
