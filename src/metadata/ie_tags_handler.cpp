/*
 * Decodes a little-endian TIFF directory from a byte buffer and answers typed lookups by tag.
 * Update turns the buffer into the entry list, and the lookups then read both: find picks the
 * entry, valueOf fetches its bytes, and the element functions convert them to numbers. Entries are
 * not refreshed by a change to the buffer, so Update has to run before the next lookup. Value
 * offsets are not checked while parsing but on each read, so a bad entry stays in the list and
 * simply yields no value.
 */
#include "metadata/ie_tags_handler.h"

#include "core/checked_size.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

// The table is indexed by the type number, so RATIONAL (5) gives 8. Type 0 and types above 12 give
// 0, which the readers here treat as a value without bytes.
int TIFFTypeSize(uint16_t type)
{
    // BYTE ASCII SHORT LONG RATIONAL SBYTE UNDEFINED SSHORT SLONG SRATIONAL FLOAT DOUBLE
    static constexpr int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < std::size(kSizes) ? kSizes[type] : 0;
}

namespace {

constexpr size_t kEntrySize = 12;

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
        | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The product is formed in 64 bits, since a 32-bit count times 8 can exceed 32 bits and would wrap
// to a small length that passes the range check.
uint64_t valueBytes(const TIETagsHandler::Entry& e)
{
    return static_cast<uint64_t>(e.count) * static_cast<uint64_t>(TIFFTypeSize(e.type));
}

// The value bytes of an entry: inline in the entry when they fit in 4 bytes, else at the
// offset. Empty when the value does not lie inside the stream.
std::vector<uint8_t> valueOf(const TIETagsHandler::Entry& e, const std::vector<uint8_t>& stream)
{
    uint64_t n = valueBytes(e);
    if (n == 0)
        return {};
    if (n <= 4) {
        // Update has read this field as a number, so the bytes are taken apart again lowest first
        // to restore their order in the stream. Two SHORTs held as 0x00020001 become 01 00 02 00,
        // which read back as 1 and 2.
        const uint8_t inl[4] = {static_cast<uint8_t>(e.valueOrOffset),
            static_cast<uint8_t>(e.valueOrOffset >> 8), static_cast<uint8_t>(e.valueOrOffset >> 16),
            static_cast<uint8_t>(e.valueOrOffset >> 24)};
        return std::vector<uint8_t>(inl, inl + n);
    }
    if (!rangeInside(e.valueOrOffset, n, stream.size()))
        return {};
    auto begin = stream.begin() + static_cast<std::ptrdiff_t>(e.valueOrOffset);
    return std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(n));
}

// One element of a value as a number; integer and real types alike.
double elementAsDouble(uint16_t type, const uint8_t* p)
{
    switch (type) {
    case 1:
    case 2:
    case 7:
        return p[0];
    case 6:
        return static_cast<int8_t>(p[0]);
    case 3:
        return le16(p);
    case 8:
        return static_cast<int16_t>(le16(p));
    case 4:
        return le32(p);
    case 9:
        return static_cast<int32_t>(le32(p));
    case 5:
    case 10: {
        uint32_t num = le32(p), den = le32(p + 4);
        // A zero denominator answers 0 instead of infinity or NaN.
        if (den == 0)
            return 0.0;
        if (type == 10)
            return static_cast<double>(static_cast<int32_t>(num)) / static_cast<int32_t>(den);
        return static_cast<double>(num) / den;
    }
    case 11: {
        float f;
        uint32_t bits = le32(p);
        // The bits are assembled as an integer first and then copied, so the result does not
        // depend on the alignment of p.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    case 12: {
        double d;
        uint64_t bits = le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
        std::memcpy(&d, &bits, 8);
        return d;
    }
    default:
        return 0.0;
    }
}

// One element as an integer: LONG wraps like a 32-bit cast, reals truncate toward zero and
// answer 0 when out of range.
int elementAsInt(uint16_t type, const uint8_t* p)
{
    // LONG bypasses the double path, where values from 2147483648 on would fail the range test and
    // give 0; here 0xFFFFFFFF becomes -1.
    if (type == 4)
        return static_cast<int32_t>(le32(p));
    double v = elementAsDouble(type, p);
    // The limits lie one outside the int range because truncation comes afterwards: -2147483648.5
    // still becomes -2147483648. The negated form also catches NaN, which fails both comparisons;
    // converting such values to int would be undefined.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return 0;
    return static_cast<int>(v);
}

} // namespace

void TIETagsHandler::Clear()
{
    m_stream.clear();
    m_entries.clear();
}

void TIETagsHandler::Update()
{
    m_entries.clear();
    if (m_stream.size() < 2)
        return;
    size_t count = le16(m_stream.data());
    // Only whole entries after the 2-byte count are read. A 30-byte stream has room for (30 - 2) /
    // 12 = 2 entries, even if its count says 5.
    size_t available = (m_stream.size() - 2) / kEntrySize;
    count = std::min(count, available);
    m_entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = m_stream.data() + 2 + i * kEntrySize;
        m_entries.push_back(Entry {le16(p), le16(p + 2), le32(p + 4), le32(p + 8)});
    }
}

// A linear search, so the entries need not be sorted; of entries with the same tag the first wins.
// The pointer leads into m_entries and is good until the next Update or Clear.
const TIETagsHandler::Entry* TIETagsHandler::find(uint16_t tag) const
{
    auto it = std::find_if(
        m_entries.begin(), m_entries.end(), [tag](const Entry& e) { return e.tag == tag; });
    return it == m_entries.end() ? nullptr : &*it;
}

bool TIETagsHandler::TagExists(uint16_t tag) const
{
    return find(tag) != nullptr;
}

size_t TIETagsHandler::TagLength(uint16_t tag) const
{
    const Entry* e = find(tag);
    if (e == nullptr)
        return 0;
    uint64_t n = valueBytes(*e);
    // Values of up to 4 bytes sit in the entry itself, so their field is no offset and must not be
    // range checked.
    if (n > 4 && !rangeInside(e->valueOrOffset, n, m_stream.size()))
        return 0;
    return static_cast<size_t>(n);
}

std::vector<uint8_t> TIETagsHandler::GetRawData(uint16_t tag) const
{
    const Entry* e = find(tag);
    return e == nullptr ? std::vector<uint8_t> {} : valueOf(*e, m_stream);
}

namespace {

// Calls `read` on element `index` of the tag's value; `absent` when there is no such element.
template <class T, class Read>
T readElement(const TIETagsHandler::Entry* e, const std::vector<uint8_t>& stream, int index,
    T absent, Read read)
{
    if (e == nullptr || index < 0)
        return absent;
    std::vector<uint8_t> value = valueOf(*e, stream);
    size_t size = static_cast<size_t>(TIFFTypeSize(e->type));
    size_t pos = static_cast<size_t>(index) * size;
    // The division detects a product that wrapped where size_t has 32 bits. For two SHORTs, index
    // 1 ends at byte 4 and is read, while index 2 would end at byte 6 and gives `absent`.
    if (size == 0 || pos / size != static_cast<size_t>(index) || pos + size > value.size())
        return absent;
    return read(e->type, value.data() + pos);
}

} // namespace

double TIETagsHandler::GetRationalIndexed(uint16_t tag, int index) const
{
    return readElement(find(tag), m_stream, index, 0.0, elementAsDouble);
}

double TIETagsHandler::GetRational(uint16_t tag) const
{
    return GetRationalIndexed(tag, 0);
}

int TIETagsHandler::GetIntegerIndexed(uint16_t tag, int index) const
{
    return readElement(find(tag), m_stream, index, 0, elementAsInt);
}

int TIETagsHandler::GetInteger(uint16_t tag) const
{
    return GetIntegerIndexed(tag, 0);
}

// Converts each element as GetIntegerIndexed does, but fetches the value bytes just once. An
// absent tag, an unknown type or a value outside the stream gives an empty list.
std::vector<int> TIETagsHandler::GetIntegerArray(uint16_t tag) const
{
    const Entry* e = find(tag);
    if (e == nullptr)
        return {};
    std::vector<uint8_t> value = valueOf(*e, m_stream);
    size_t size = static_cast<size_t>(TIFFTypeSize(e->type));
    std::vector<int> result;
    if (size == 0)
        return result;
    result.reserve(value.size() / size);
    for (size_t pos = 0; pos + size <= value.size(); pos += size)
        result.push_back(elementAsInt(e->type, value.data() + pos));
    return result;
}

namespace {

// Without a zero byte the whole value is the text.
std::string textUpToZero(const std::vector<uint8_t>& bytes)
{
    auto end = std::find(bytes.begin(), bytes.end(), uint8_t(0));
    return std::string(bytes.begin(), end);
}

} // namespace

std::string TIETagsHandler::GetString(uint16_t tag) const
{
    return textUpToZero(GetRawData(tag));
}

std::string TIETagsHandler::GetMiniString(uint16_t tag) const
{
    // Up to four characters stored in the entry itself, whatever the declared type.
    const Entry* e = find(tag);
    if (e == nullptr)
        return {};
    // The lowest byte is the first character, so 0x00383952 gives "R98". The entry's count is not
    // consulted either.
    std::vector<uint8_t> bytes(4);
    for (size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(e->valueOrOffset >> (8 * i));
    return textUpToZero(bytes);
}

} // namespace pelmora
