/*
 * Writes TIFF directories with their values and links them into chains. For a new structure,
 * StartNewTIFFStructure reserves the header, entry lists write their long values and then their
 * directories, and FinishNewTIFFStructure fills in the header once the first directory's offset is
 * known. For an existing one, FindTIFFInsertionPoint finds the link that PatchTIFFLong later
 * points at the new directory. All of them share the stream's position: lists write wherever it
 * stands, so the functions that jump back into the structure return to the end afterwards.
 */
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

// Works for items of two or four bytes. The 16-bit value 0x0102 becomes 01 02 in big-endian order
// and 02 01 in little-endian order.
template <typename T> std::vector<uint8_t> orderedBytes(std::span<const T> values, bool bigEndian)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * sizeof(T));
    for (T v : values) {
        if constexpr (sizeof(T) == 2)
            appendU16(bytes, v, bigEndian);
        else
            appendU32(bytes, v, bigEndian);
    }
    return bytes;
}

} // namespace

// Only pointers to the stream and the progress record are kept, so both must outlive the list and
// its siblings.
TIFFEntryList::TIFFEntryList(
    TIEStream& stream, TProgressRec& progress, int64_t base, bool bigEndian)
    : m_stream(&stream)
    , m_progress(&progress)
    , m_base(base)
    , m_bigEndian(bigEndian)
{
}

// The field is written as one number in the structure's order, so the number is read from the
// bytes in that order too: they land in the file as given.
uint32_t TIFFEntryList::inlineField(std::span<const uint8_t> bytes) const
{
    // Takes at most four bytes, which addValue sees to; the rest stays zero. A big-endian Short 5
    // comes as 00 05, is read as 0x00050000 and is written back as 00 05 00 00.
    uint8_t field[4] = {};
    std::copy(bytes.begin(), bytes.end(), field);
    return loadU32(field, m_bigEndian);
}

void TIFFEntryList::append16(std::vector<uint8_t>& out, uint16_t v) const
{
    appendU16(out, v, m_bigEndian);
}

void TIFFEntryList::append32(std::vector<uint8_t>& out, uint32_t v) const
{
    appendU32(out, v, m_bigEndian);
}

uint32_t TIFFEntryList::currentOffset() const
{
    int64_t offset = m_stream->Position() - m_base;
    // Offsets in the structure are 32 bits wide, and a stream standing before the base would give
    // a negative one.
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
    // Evenness is judged from the base, not from the start of the stream. At offset 101 one zero
    // is written and the answer is 102.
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
    // The size in bytes decides, not the count: two Shorts fill the entry, three take six bytes
    // and go out of line.
    if (bytes.size() > 4) {
        addOutOfLine(tag, type, count, bytes);
        return;
    }
    m_entries.push_back({tag, static_cast<uint16_t>(type), count, inlineField(bytes)});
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
    addValue(tag, TIFFFieldType::Byte, 1, std::span(&value, 1));
}

void TIFFEntryList::addShort(uint16_t tag, uint16_t value)
{
    std::vector<uint8_t> bytes;
    append16(bytes, value);
    addValue(tag, TIFFFieldType::Short, 1, bytes);
}

void TIFFEntryList::addLong(uint16_t tag, uint32_t value)
{
    // The number goes in as it is, since writeDirectory puts it into the structure's byte order.
    m_entries.push_back({tag, static_cast<uint16_t>(TIFFFieldType::Long), 1, value});
}

void TIFFEntryList::addShortArray(uint16_t tag, std::span<const uint16_t> values)
{
    addValue(
        tag, TIFFFieldType::Short, checkedCount(values.size()), orderedBytes(values, m_bigEndian));
}

// Unlike addShortArray, even a single value goes out of line here, so the entry holds an offset
// and not the value.
void TIFFEntryList::addLongArray(uint16_t tag, std::span<const uint32_t> values)
{
    addOutOfLine(
        tag, TIFFFieldType::Long, checkedCount(values.size()), orderedBytes(values, m_bigEndian));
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
        append32(bytes, v.numerator);
        append32(bytes, v.denominator);
    }
    // The count is in fractions, not in numbers: one fraction takes eight bytes and counts as 1.
    addOutOfLine(tag, TIFFFieldType::Rational, checkedCount(values.size()), bytes);
}

void TIFFEntryList::addAscii(uint16_t tag, std::string_view text)
{
    if (text.empty())
        return;
    // TIFF counts the terminating zero of every ASCII value; readers that find none drop the
    // last character or the whole tag.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // With its zero, "ABC" has four bytes and stays in the entry; "ABCD" has five and goes out of
    // line.
    bytes.push_back(0);
    addValue(tag, TIFFFieldType::Ascii, checkedCount(bytes.size()), bytes);
}

void TIFFEntryList::addValueAt(
    uint16_t tag, uint16_t type, uint32_t count, std::span<const uint8_t> bytes, uint32_t offset)
{
    uint32_t at = currentOffset();
    enforce(at <= offset, ErrorCode::InvalidArgument, "TIFF value placed behind the stream");
    static const uint8_t zeros[256] = {};
    while (at < offset) {
        // From 1000 to 1600 the gap is filled in pieces of 256, 256 and 88 bytes.
        const uint32_t n = std::min<uint32_t>(offset - at, sizeof zeros);
        write(zeros, n);
        at += n;
    }
    write(bytes.data(), bytes.size());
    m_entries.push_back({tag, type, count, offset});
}

bool TIFFEntryList::has(uint16_t tag) const
{
    return std::any_of(
        m_entries.begin(), m_entries.end(), [tag](const TIFFDirEntry& e) { return e.tag == tag; });
}

void TIFFEntryList::addBlob(uint16_t tag, TIFFFieldType type, std::span<const uint8_t> bytes)
{
    addOutOfLine(tag, type, checkedCount(bytes.size()), bytes);
}

uint32_t TIFFEntryList::writeDirectory(uint32_t nextOffset)
{
    enforce(m_entries.size() <= std::numeric_limits<uint16_t>::max(), ErrorCode::TooLarge,
        "TIFF directory has too many entries");
    // TIFF wants entries in ascending tag order. The sort changes m_entries itself, so positions
    // seen through entries() before this call may no longer hold; entries with equal tags stay in
    // the order they were added.
    std::stable_sort(m_entries.begin(), m_entries.end(),
        [](const TIFFDirEntry& a, const TIFFDirEntry& b) { return a.tag < b.tag; });
    std::vector<uint8_t> bytes;
    // Ten entries make 2 + 120 + 4 = 126 bytes.
    bytes.reserve(2 + m_entries.size() * 12 + 4);
    append16(bytes, static_cast<uint16_t>(m_entries.size()));
    for (const TIFFDirEntry& e : m_entries) {
        append16(bytes, e.tag);
        append16(bytes, e.type);
        append32(bytes, e.count);
        append32(bytes, e.valueOrOffset);
    }
    append32(bytes, nextOffset);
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

void FinishNewTIFFStructure(TIEStream& stream, TProgressRec& progress, int64_t base,
    uint32_t firstDirectory, bool bigEndian)
{
    // Two mark bytes, a 16-bit 42 and a 32-bit offset make eight bytes, exactly the placeholder
    // that StartNewTIFFStructure left.
    const uint8_t mark = bigEndian ? 'M' : 'I';
    std::vector<uint8_t> header {mark, mark};
    appendU16(header, 42, bigEndian);
    appendU32(header, firstDirectory, bigEndian);
    stream.Seek(base, SeekOrigin::Begin);
    SafeStreamWrite(stream, progress, header.data(), header.size());
    stream.Seek(0, SeekOrigin::End);
}

// The position counts from the start of the stream, as patchPosition does, while the value is an
// offset from the structure's base.
void PatchTIFFLong(
    TIEStream& stream, TProgressRec& progress, int64_t position, uint32_t value, bool bigEndian)
{
    std::vector<uint8_t> bytes;
    appendU32(bytes, value, bigEndian);
    stream.Seek(position, SeekOrigin::Begin);
    SafeStreamWrite(stream, progress, bytes.data(), bytes.size());
    stream.Seek(0, SeekOrigin::End);
}

namespace {

// Answers the offset of the next-directory field of the directory at `offset`, or nothing when
// that directory does not lie wholly inside the structure.
std::optional<uint64_t> directoryNextField(
    TIEStream& stream, int64_t base, uint64_t size, uint32_t offset, bool bigEndian)
{
    uint8_t count[2];
    if (!rangeInside(offset, 2, size))
        return std::nullopt;
    stream.Seek(base + offset, SeekOrigin::Begin);
    if (!stream.ReadExact(count, 2))
        return std::nullopt;
    // Computed in 64 bits, because an offset near 4 GiB plus the entries would wrap around in 32
    // bits and pass the range check. A directory at 8 with ten entries has the field at 8 + 2 +
    // 120 = 130.
    uint64_t next = uint64_t {offset} + 2 + uint64_t {loadU16(count, bigEndian)} * 12;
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
    const bool read = stream.ReadExact(header, sizeof header);
    const bool bigEndian = read && header[0] == 'M' && header[1] == 'M';
    if (!read || header[0] != header[1] || (header[0] != 'I' && !bigEndian)
        || loadU16(header + 2, bigEndian) != 42) {
        progress.abort();
        stream.Seek(0, SeekOrigin::End);
        return result;
    }
    result.bigEndian = bigEndian;
    pageIndex = std::max(pageIndex, 0);
    std::set<uint32_t> visited;
    // Through the loop, `field` is where the current link lies and `value` is what it holds. The
    // first link is the header's, at offset 4.
    uint64_t field = 4;
    uint32_t value = loadU32(header + 4, bigEndian);
    for (int i = 0;; ++i) {
        std::optional<uint64_t> nextField;
        // A link is followed only if its directory is new and lies inside the structure; otherwise
        // the chain ends at this link.
        if (value != 0 && i < kMaxChainDirectories && !visited.contains(value))
            nextField = directoryNextField(stream, base, size, value, bigEndian);
        if (!nextField)
            value = 0; // end of chain, or a link that leads nowhere sane
        // The second case covers a page index beyond the end: index 9 in a chain of two meets the
        // zero link at i = 2, and the new directory goes there. For index 1 the link in the first
        // directory is taken, and nextOffset keeps the old second one.
        if (i == pageIndex || (value == 0 && i < pageIndex)) {
            result.patchPosition = base + static_cast<int64_t>(field);
            result.nextOffset = value;
        }
        // The walk goes on past the insertion point, so directoryCount covers the whole chain.
        if (value == 0)
            break;
        ++result.directoryCount;
        visited.insert(value);
        field = *nextField;
        uint8_t link[4];
        stream.Seek(base + static_cast<int64_t>(field), SeekOrigin::Begin);
        value = stream.ReadExact(link, 4) ? loadU32(link, bigEndian) : 0;
    }
    // Also true for a header without any directory; the link to patch is then the header's own.
    result.found = true;
    stream.Seek(0, SeekOrigin::End);
    return result;
}

} // namespace pelmora
