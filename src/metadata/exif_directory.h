#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

class TIEStream;

// One directory entry as loaded: tag, type and count in host order; `value` is the
// value-or-offset field read as one 32-bit number in the file's byte order, `raw` the same four
// bytes as they lie in the file (inline values are taken from these, first byte first).
struct ExifEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
    uint8_t raw[4] = {};
};

// The bytes of a TIFF structure as one directory sees them: the stream, the base every offset
// counts from, the byte order, and the loaded entries. An empty context answers every tag as
// absent. Values are only ever taken from bytes that exist: a value that runs past the end of
// the stream is cut short (texts) or answers its absent value (numbers).
class ExifDirectory {
public:
    // Texts of this many bytes or more are ignored.
    static constexpr uint32_t kMaxTextBytes = 0x100000;

    ExifDirectory() = default;
    ExifDirectory(TIEStream& stream, int64_t base, int64_t streamSize, bool bigEndian);

    TIEStream* stream() const { return m_stream; }
    int64_t base() const { return m_base; }
    int64_t streamSize() const { return m_size; }
    bool bigEndian() const { return m_bigEndian; }

    std::vector<ExifEntry>& entries() { return m_entries; }
    const std::vector<ExifEntry>& entries() const { return m_entries; }
    const ExifEntry* find(uint16_t tag) const;

    // The fetch rules; `absent` values are given where a rule has one.
    uint32_t singleValue(uint16_t tag, uint32_t absent) const;
    double rational(uint16_t tag) const;
    double rationalAt(uint16_t tag, uint32_t index) const;
    int integerAt(uint16_t tag, uint32_t index) const;
    std::string text(uint16_t tag) const;
    std::u16string wideText(uint16_t tag) const;

    // Number conversion in the file's byte order.
    uint16_t u16(const uint8_t* p) const;
    uint32_t u32(const uint8_t* p) const;

    // Reads up to `count` bytes at base + offset, never past the end of the stream; answers
    // how many were read.
    size_t readAt(uint64_t offset, void* buffer, size_t count) const;
    // Bytes from base + offset to the end of the stream (0 past it).
    uint64_t available(uint64_t offset) const;
    bool readExactAt(uint64_t offset, void* buffer, size_t count) const
    {
        return readAt(offset, buffer, count) == count;
    }
    // The whole value of an entry (count x type size bytes); empty when it is larger than
    // `maxBytes` or does not lie entirely inside the stream.
    std::vector<uint8_t> wholeValue(const ExifEntry& entry, uint64_t maxBytes) const;

private:
    // A signed numerator/denominator pair at base + offset; 0.0 when it is not all there.
    double rationalPairAt(uint64_t offset) const;
    // The value bytes of an entry (inline or at its offset), cut at the end of the stream.
    std::vector<uint8_t> valueBytes(const ExifEntry& entry, size_t byteCount) const;

    TIEStream* m_stream = nullptr;
    int64_t m_base = 0;
    int64_t m_size = 0;
    bool m_bigEndian = false;
    std::vector<ExifEntry> m_entries;
};

} // namespace pelmora
