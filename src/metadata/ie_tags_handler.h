#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

// One TIFF-style directory held in memory, little-endian, used for the camera maker note:
// u16 entry count, 12-byte entries (tag u16, type u16, count u32, value-or-offset u32), then the
// values longer than 4 bytes. Offsets count from the start of the buffer. Readers never reach
// outside the buffer: a tag whose value does not lie inside it answers as absent/zero.
class TIETagsHandler {
public:
    struct Entry {
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        uint32_t valueOrOffset = 0;
    };

    // The directory stream itself; change it, then call Update.
    std::vector<uint8_t>& Stream() { return m_stream; }
    const std::vector<uint8_t>& Stream() const { return m_stream; }
    void Clear();
    // Re-reads the entries from the stream (a count that runs past the end is cut short).
    void Update();

    const std::vector<Entry>& Entries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.empty(); }
    bool TagExists(uint16_t tag) const;
    // Bytes of the value (count x type size), 0 when absent.
    size_t TagLength(uint16_t tag) const;
    int GetInteger(uint16_t tag) const;
    int GetIntegerIndexed(uint16_t tag, int index) const;
    std::vector<int> GetIntegerArray(uint16_t tag) const;
    double GetRational(uint16_t tag) const;
    double GetRationalIndexed(uint16_t tag, int index) const;
    std::string GetString(uint16_t tag) const;           // ASCII value without its trailing zero
    std::string GetMiniString(uint16_t tag) const;       // the inline value of a short text
    std::vector<uint8_t> GetRawData(uint16_t tag) const; // the value's bytes

private:
    const Entry* find(uint16_t tag) const;
    std::vector<uint8_t> m_stream;
    std::vector<Entry> m_entries;
};

// Byte size of one value of a TIFF field type (1..12), 0 for unknown types.
int TIFFTypeSize(uint16_t type);

} // namespace pelmora
