#include "codecs/tiff_directory_writer.h"

#include "core/checked_size.h"
#include "core/pelmora_error.h"
#include "core/safe_stream_write.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

namespace pelmora {

namespace {

// A chain longer than this is taken for a loop we failed to see or a hostile file.
constexpr int kMaxChainDirectories = 65536;

uint32_t checkedCount(size_t n)
{
    enforce(n <= std::numeric_limits<uint32_t>::max(), ErrorCode::TooLarge,
        "TIFF value has too many items");
    return static_cast<uint32_t>(n);
}

template <typename T> std::vector<uint8_t> littleEndianBytes(std::span<const T> values)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * sizeof(T));
    for (T v : values) {
        if constexpr (sizeof(T) == 2)
            appendLE16(bytes, v);
        else
            appendLE32(bytes, v);
    }
    return bytes;
}

} // namespace

TIFFEntryList::TIFFEntryList(TIEStream& stream, TProgressRec& progress, int64_t base)
    : m_stream(&stream)
    , m_progress(&progress)
    , m_base(base)
{
}

uint32_t TIFFEntryList::currentOffset() const
{
    int64_t offset = m_stream->Position() - m_base;
    enforce(offset >= 0 && offset <= std::numeric_limits<uint32_t>::max(), ErrorCode::TooLarge,
        "TIFF structure exceeds 4 GiB");
    return static_cast<uint32_t>(offset);
}

void TIFFEntryList::write(const void* data, size_t size)
{
    SafeStreamWrite(*m_stream, *m_progress, data, size);
}

uint32_t TIFFEntryList::align()
{
    uint32_t offset = currentOffset();
    if (offset % 2 != 0) {
        const uint8_t zero = 0;
        write(&zero, 1);
        ++offset;
    }
    return offset;
}

void TIFFEntryList::addValue(
    uint16_t tag, TIFFFieldType type, uint32_t count, std::span<const uint8_t> bytes)
{
    if (bytes.size() > 4) {
        addOutOfLine(tag, type, count, bytes);
        return;
    }
    uint8_t inlineBytes[4] = {};
    std::copy(bytes.begin(), bytes.end(), inlineBytes);
    m_entries.push_back({tag, static_cast<uint16_t>(type), count, loadLE32(inlineBytes)});
}

void TIFFEntryList::addOutOfLine(
    uint16_t tag, TIFFFieldType type, uint32_t count, std::span<const uint8_t> bytes)
{
    uint32_t offset = align();
    write(bytes.data(), bytes.size());
    m_entries.push_back({tag, static_cast<uint16_t>(type), count, offset});
}

void TIFFEntryList::addByte(uint16_t tag, uint8_t value)
{
    m_entries.push_back({tag, static_cast<uint16_t>(TIFFFieldType::Byte), 1, value});
}

void TIFFEntryList::addShort(uint16_t tag, uint16_t value)
{
    m_entries.push_back({tag, static_cast<uint16_t>(TIFFFieldType::Short), 1, value});
}

void TIFFEntryList::addLong(uint16_t tag, uint32_t value)
{
    m_entries.push_back({tag, static_cast<uint16_t>(TIFFFieldType::Long), 1, value});
}

void TIFFEntryList::addShortArray(uint16_t tag, std::span<const uint16_t> values)
{
    addValue(tag, TIFFFieldType::Short, checkedCount(values.size()), littleEndianBytes(values));
}

void TIFFEntryList::addLongArray(uint16_t tag, std::span<const uint32_t> values)
{
    addOutOfLine(tag, TIFFFieldType::Long, checkedCount(values.size()), littleEndianBytes(values));
}

void TIFFEntryList::addRational(uint16_t tag, uint32_t numerator, uint32_t denominator)
{
    const TIFFRationalValue value {numerator, denominator};
    addRationalArray(tag, std::span(&value, 1));
}

void TIFFEntryList::addRationalArray(uint16_t tag, std::span<const TIFFRationalValue> values)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 8);
    for (const TIFFRationalValue& v : values) {
        appendLE32(bytes, v.numerator);
        appendLE32(bytes, v.denominator);
    }
    addOutOfLine(tag, TIFFFieldType::Rational, checkedCount(values.size()), bytes);
}

void TIFFEntryList::addAscii(uint16_t tag, std::string_view text)
{
    if (text.empty())
        return;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (bytes.size() > 4)
        bytes.push_back(0);
    addValue(tag, TIFFFieldType::Ascii, checkedCount(bytes.size()), bytes);
}

void TIFFEntryList::addBlob(uint16_t tag, TIFFFieldType type, std::span<const uint8_t> bytes)
{
    addOutOfLine(tag, type, checkedCount(bytes.size()), bytes);
}

uint32_t TIFFEntryList::writeDirectory(uint32_t nextOffset)
{
    enforce(m_entries.size() <= std::numeric_limits<uint16_t>::max(), ErrorCode::TooLarge,
        "TIFF directory has too many entries");
    std::stable_sort(m_entries.begin(), m_entries.end(),
        [](const TIFFDirEntry& a, const TIFFDirEntry& b) { return a.tag < b.tag; });
    std::vector<uint8_t> bytes;
    bytes.reserve(2 + m_entries.size() * 12 + 4);
    appendLE16(bytes, static_cast<uint16_t>(m_entries.size()));
    for (const TIFFDirEntry& e : m_entries) {
        appendLE16(bytes, e.tag);
        appendLE16(bytes, e.type);
        appendLE32(bytes, e.count);
        appendLE32(bytes, e.valueOrOffset);
    }
    appendLE32(bytes, nextOffset);
    uint32_t offset = align();
    write(bytes.data(), bytes.size());
    return offset;
}

int64_t StartNewTIFFStructure(TIEStream& stream, TProgressRec& progress)
{
    int64_t base = stream.Position();
    const uint8_t zeros[8] = {};
    SafeStreamWrite(stream, progress, zeros, sizeof zeros);
    return base;
}

void FinishNewTIFFStructure(
    TIEStream& stream, TProgressRec& progress, int64_t base, uint32_t firstDirectory)
{
    std::vector<uint8_t> header {'I', 'I'};
    appendLE16(header, 42);
    appendLE32(header, firstDirectory);
    stream.Seek(base, SeekOrigin::Begin);
    SafeStreamWrite(stream, progress, header.data(), header.size());
    stream.Seek(0, SeekOrigin::End);
}

void PatchTIFFLong(TIEStream& stream, TProgressRec& progress, int64_t position, uint32_t value)
{
    std::vector<uint8_t> bytes;
    appendLE32(bytes, value);
    stream.Seek(position, SeekOrigin::Begin);
    SafeStreamWrite(stream, progress, bytes.data(), bytes.size());
    stream.Seek(0, SeekOrigin::End);
}

namespace {

// Answers the offset of the next-directory field of the directory at `offset`, or nothing when
// that directory does not lie wholly inside the structure.
std::optional<uint64_t> directoryNextField(
    TIEStream& stream, int64_t base, uint64_t size, uint32_t offset)
{
    uint8_t count[2];
    if (!rangeInside(offset, 2, size))
        return std::nullopt;
    stream.Seek(base + offset, SeekOrigin::Begin);
    if (!stream.ReadExact(count, 2))
        return std::nullopt;
    uint64_t next = uint64_t {offset} + 2 + uint64_t {loadLE16(count)} * 12;
    if (!rangeInside(next, 4, size))
        return std::nullopt;
    return next;
}

} // namespace

TIFFInsertionPoint FindTIFFInsertionPoint(TIEStream& stream, TProgressRec& progress, int pageIndex)
{
    TIFFInsertionPoint result;
    const int64_t base = stream.Position();
    const int64_t end = stream.Size();
    const uint64_t size = end > base ? static_cast<uint64_t>(end - base) : 0;
    uint8_t header[8];
    if (!stream.ReadExact(header, sizeof header) || header[0] != 'I' || header[1] != 'I'
        || loadLE16(header + 2) != 42) {
        progress.abort();
        stream.Seek(0, SeekOrigin::End);
        return result;
    }
    pageIndex = std::max(pageIndex, 0);
    std::set<uint32_t> visited;
    uint64_t field = 4;
    uint32_t value = loadLE32(header + 4);
    for (int i = 0;; ++i) {
        std::optional<uint64_t> nextField;
        if (value != 0 && i < kMaxChainDirectories && !visited.contains(value))
            nextField = directoryNextField(stream, base, size, value);
        if (!nextField)
            value = 0; // end of chain, or a link that leads nowhere sane
        if (i == pageIndex || (value == 0 && i < pageIndex)) {
            result.patchPosition = base + static_cast<int64_t>(field);
            result.nextOffset = value;
        }
        if (value == 0)
            break;
        ++result.directoryCount;
        visited.insert(value);
        field = *nextField;
        uint8_t link[4];
        stream.Seek(base + static_cast<int64_t>(field), SeekOrigin::Begin);
        value = stream.ReadExact(link, 4) ? loadLE32(link) : 0;
    }
    result.found = true;
    stream.Seek(0, SeekOrigin::End);
    return result;
}

} // namespace pelmora
