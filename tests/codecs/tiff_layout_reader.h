#pragma once

// Reads back the byte layout of TIFF structures in tests, entry by entry, so that tests can
// check types, counts, inline bytes and offsets exactly as they lie in the file. Numbers are
// read in the structure's byte order ("MM" at its start: big-endian).

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::test {

struct RawEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;  // value-or-offset as a number in the structure's byte order
    uint8_t raw[4] = {}; // the same four bytes as they lie in the file
};

struct RawDirectory {
    uint32_t offset = 0;
    std::vector<RawEntry> entries;
    uint32_t next = 0;

    const RawEntry* find(uint16_t tag) const
    {
        for (const RawEntry& e : entries)
            if (e.tag == tag)
                return &e;
        return nullptr;
    }
};

class TiffLayout {
public:
    explicit TiffLayout(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
        , m_bigEndian(m_bytes.size() >= 2 && m_bytes[0] == 'M' && m_bytes[1] == 'M')
    {
    }

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    bool bigEndian() const { return m_bigEndian; }
    uint16_t u16(size_t at) const
    {
        return m_bigEndian ? static_cast<uint16_t>((m_bytes.at(at) << 8) | m_bytes.at(at + 1))
                           : static_cast<uint16_t>(m_bytes.at(at) | (m_bytes.at(at + 1) << 8));
    }
    uint32_t u32(size_t at) const
    {
        return m_bigEndian ? (static_cast<uint32_t>(u16(at)) << 16) | u16(at + 2)
                           : u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16);
    }
    bool littleEndianHeader() const
    {
        return m_bytes.size() >= 8 && m_bytes[0] == 'I' && m_bytes[1] == 'I' && u16(2) == 42;
    }
    uint32_t firstDirectory() const { return u32(4); }

    RawDirectory directory(uint32_t offset) const
    {
        RawDirectory d;
        d.offset = offset;
        uint16_t n = u16(offset);
        for (uint16_t i = 0; i < n; ++i) {
            size_t at = offset + 2 + size_t {i} * 12;
            RawEntry e {u16(at), u16(at + 2), u32(at + 4), u32(at + 8), {}};
            for (int k = 0; k < 4; ++k)
                e.raw[k] = m_bytes.at(at + 8 + k);
            d.entries.push_back(e);
        }
        d.next = u32(offset + 2 + size_t {n} * 12);
        return d;
    }

    // The value bytes of an entry: inline or at its offset.
    std::vector<uint8_t> value(const RawEntry& e) const
    {
        static const int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        size_t size = size_t {e.count} * static_cast<size_t>(e.type < 13 ? kSizes[e.type] : 0);
        if (size <= 4)
            return std::vector<uint8_t>(e.raw, e.raw + size);
        EXPECT_LE(size_t {e.value} + size, m_bytes.size()) << "tag " << e.tag;
        if (size_t {e.value} + size > m_bytes.size())
            return {};
        return std::vector<uint8_t>(m_bytes.begin() + e.value, m_bytes.begin() + e.value + size);
    }

    std::string text(const RawEntry& e) const
    {
        std::vector<uint8_t> v = value(e);
        return std::string(v.begin(), v.end());
    }

    // The first rational of an entry as numerator and denominator.
    std::pair<uint32_t, uint32_t> rational(const RawEntry& e, size_t index = 0) const
    {
        return {u32(e.value + index * 8), u32(e.value + index * 8 + 4)};
    }

private:
    std::vector<uint8_t> m_bytes;
    bool m_bigEndian;
};

} // namespace pelmora::test
