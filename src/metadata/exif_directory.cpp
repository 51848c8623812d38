/*
 * Reads typed values from one TIFF directory whose entries have been loaded beforehand. A getter
 * looks up its tag, then takes the value either from the four raw bytes of the entry or, when it
 * does not fit there, from the stream at the offset stored in their place. The bounds in readAt
 * and available keep damaged offsets and counts inside the stream; missing tags and failed reads
 * come back as a default, zero or an empty value.
 */
#include "metadata/exif_directory.h"

#include "core/checked_size.h"
#include "core/ie_stream.h"
#include "metadata/ie_tags_handler.h"

#include <algorithm>

namespace pelmora {

namespace {

constexpr uint16_t kTypeByte = 1;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeUndefined = 7;

} // namespace

// Keeps a pointer to the stream, which must outlive the directory.
ExifDirectory::ExifDirectory(TIEStream& stream, int64_t base, int64_t streamSize, bool bigEndian)
    : m_stream(&stream)
    , m_base(base)
    , m_size(streamSize)
    , m_bigEndian(bigEndian)
{
}

// With duplicate tags the first wins. The pointer goes into m_entries and is valid only until the
// entries change.
const ExifEntry* ExifDirectory::find(uint16_t tag) const
{
    for (const ExifEntry& e : m_entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

uint16_t ExifDirectory::u16(const uint8_t* p) const
{
    return m_bigEndian ? static_cast<uint16_t>((p[0] << 8) | p[1])
                       : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ExifDirectory::u32(const uint8_t* p) const
{
    if (m_bigEndian)
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

size_t ExifDirectory::readAt(uint64_t offset, void* buffer, size_t count) const
{
    if (m_stream == nullptr || m_base < 0 || m_size <= 0 || count == 0)
        return 0;
    // The size counts from the stream's start, not from the base: with base 12, size 100 and
    // offset 80 at most 8 bytes are read. The test on the offset alone catches a sum that wrapped.
    uint64_t start = static_cast<uint64_t>(m_base) + offset;
    uint64_t size = static_cast<uint64_t>(m_size);
    if (offset > size || start >= size)
        return 0;
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, size - start));
    if (m_stream->Seek(static_cast<int64_t>(start)) != static_cast<int64_t>(start))
        return 0;
    return m_stream->Read(buffer, n);
}

uint64_t ExifDirectory::available(uint64_t offset) const
{
    if (m_base < 0 || m_size <= 0 || offset > uint64_t(m_size))
        return 0;
    const uint64_t start = uint64_t(m_base) + offset;
    return start >= uint64_t(m_size) ? 0 : uint64_t(m_size) - start;
}

uint32_t ExifDirectory::singleValue(uint16_t tag, uint32_t absent) const
{
    const ExifEntry* e = find(tag);
    if (e == nullptr)
        return absent;
    // A big-endian short lies in the first two raw bytes: 00 05 00 00 is 5, while the same bytes
    // read as 32 bits would be 0x50000.
    if (e->type == kTypeShort)
        return u16(e->raw);
    if (e->type == kTypeByte || e->type == kTypeUndefined)
        return e->raw[0];
    return e->value;
}

double ExifDirectory::rationalPairAt(uint64_t offset) const
{
    uint8_t pair[8];
    if (!readExactAt(offset, pair, sizeof pair))
        return 0.0;
    auto numerator = static_cast<int32_t>(u32(pair));
    auto denominator = static_cast<int32_t>(u32(pair + 4));
    // A zero denominator counts as 1, so 5/0 gives 5.
    if (denominator == 0)
        denominator = 1;
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

double ExifDirectory::rational(uint16_t tag) const
{
    const ExifEntry* e = find(tag);
    return e == nullptr ? 0.0 : rationalPairAt(e->value);
}

double ExifDirectory::rationalAt(uint16_t tag, uint32_t index) const
{
    const ExifEntry* e = find(tag);
    if (e == nullptr || index >= e->count)
        return 0.0;
    return rationalPairAt(uint64_t(e->value) + uint64_t(index) * 8);
}

int ExifDirectory::integerAt(uint16_t tag, uint32_t index) const
{
    const ExifEntry* e = find(tag);
    if (e == nullptr)
        return 0;
    uint8_t buf[4];
    if (e->type == kTypeShort) {
        // One or two shorts fit in the entry; from three on its value is an offset. With a count
        // of 1 the index is ignored.
        if (e->count == 1)
            return u16(e->raw);
        if (e->count == 2)
            return index < 2 ? u16(e->raw + 2 * index) : 0;
        if (!readExactAt(uint64_t(e->value) + uint64_t(index) * 2, buf, 2))
            return 0;
        return u16(buf);
    }
    if (e->type == kTypeLong) {
        if (e->count == 1)
            return static_cast<int>(e->value);
        if (!readExactAt(uint64_t(e->value) + uint64_t(index) * 4, buf, 4))
            return 0;
        return static_cast<int>(u32(buf));
    }
    return 0;
}

std::vector<uint8_t> ExifDirectory::valueBytes(const ExifEntry& entry, size_t byteCount) const
{
    if (byteCount <= 4)
        return std::vector<uint8_t>(entry.raw, entry.raw + byteCount);
    // Cut to what the stream holds before allocating, then to what was read, so the result may be
    // shorter than asked.
    std::vector<uint8_t> bytes(
        static_cast<size_t>(std::min<uint64_t>(byteCount, available(entry.value))));
    bytes.resize(readAt(entry.value, bytes.data(), bytes.size()));
    return bytes;
}

std::vector<uint8_t> ExifDirectory::wholeValue(const ExifEntry& entry, uint64_t maxBytes) const
{
    const int typeSize = TIFFTypeSize(entry.type);
    const uint64_t size = uint64_t(entry.count) * uint64_t(typeSize);
    // All or nothing, unlike valueBytes: a type without a size, an empty value, one above the
    // limit or a short read gives an empty result.
    if (typeSize == 0 || size == 0 || size > maxBytes)
        return {};
    if (size <= 4)
        return std::vector<uint8_t>(entry.raw, entry.raw + size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!readExactAt(entry.value, bytes.data(), bytes.size()))
        return {};
    return bytes;
}

std::string ExifDirectory::text(uint16_t tag) const
{
    const ExifEntry* e = find(tag);
    if (e == nullptr || e->count >= kMaxTextBytes)
        return {};
    std::vector<uint8_t> bytes = valueBytes(*e, e->count);
    // Drops one closing zero: "Canon" with a count of 6 gives five characters.
    if (e->count > 4 && !bytes.empty() && bytes.back() == 0)
        bytes.pop_back();
    return std::string(bytes.begin(), bytes.end());
}

std::u16string ExifDirectory::wideText(uint16_t tag) const
{
    const ExifEntry* e = find(tag);
    if (e == nullptr || e->count >= kMaxTextBytes)
        return {};
    std::vector<uint8_t> bytes = valueBytes(*e, e->count);
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Low byte first whatever the directory's byte order; an odd last byte is ignored.
        auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        out.push_back(unit);
    }
    return out;
}

} // namespace pelmora
