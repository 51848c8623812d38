/*
 * Turns the heap tree of a CIFF file into EXIF fields. The public function checks the header and
 * hands the root heap to a walker, which goes through a heap's record table and acts on a record
 * by its kind: texts and sizes go straight into the target, sub-heaps are walked recursively,
 * while arrays and the best thumbnail position are only collected. A final step, which must follow
 * the walk, decodes that thumbnail and builds the maker note. Positions inside the walker count
 * from the file's start, not from the stream's.
 */
#include "metadata/ciff_reader.h"

#include "core/ie_stream.h"
#include "metadata/exif_maker_note.h"
#include "metadata/exif_thumbnail.h"
#include "metadata/io_params_vals.h"
#include "metadata/jpeg_metadata_step.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pelmora {

namespace {

constexpr int kMaxRecordsPerHeap = 256;
constexpr size_t kRecordSize = 10;
// Larger than a JPEG side can be, so the first JPEG whose size can be read becomes the candidate.
constexpr int32_t kNoCandidateSide = 0x7FFFFFFE;
constexpr uint16_t kTypeShort = 3;

bool isSubHeap(uint16_t kind)
{
    switch (kind) {
    case 0x2800:
    case 0x2807:
    case 0x3000:
    case 0x3002:
    case 0x3003:
    case 0x3004:
    case 0x300A:
    case 0x300B:
        return true;
    default:
        return false;
    }
}

struct MakerArray {
    uint16_t tag;
    uint32_t count;
    std::vector<uint8_t> data;
};

class CiffWalker {
public:
    CiffWalker(
        TIEStream& stream, int64_t origin, int64_t size, bool bigEndian, TIOParamsVals& target)
        : m_stream(stream)
        , m_origin(origin)
        , m_size(size)
        , m_bigEndian(bigEndian)
        , m_target(target)
    {
    }

    void walkHeap(int64_t start, int64_t length, int depth);
    void finish();

private:
    // Reads up to n bytes and stops at the end of the file, so callers compare the result with
    // what they wanted. Seeking before each read lets nested heaps and thumbnail probes move the
    // stream freely.
    size_t readAt(int64_t pos, void* buf, size_t n)
    {
        if (pos < 0 || pos >= m_size || n == 0)
            return 0;
        n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), m_size - pos));
        m_stream.Seek(m_origin + pos);
        return m_stream.Read(buf, n);
    }
    uint16_t u16(const uint8_t* p) const
    {
        return m_bigEndian ? static_cast<uint16_t>((p[0] << 8) | p[1])
                           : static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    uint32_t u32(const uint8_t* p) const
    {
        return m_bigEndian ? (uint32_t(u16(p)) << 16) | u16(p + 2)
                           : u16(p) | (uint32_t(u16(p + 2)) << 16);
    }

    std::string readText(int64_t pos, int64_t maxLength, int64_t* next);
    void actOn(uint16_t kind, int64_t pos, int64_t length, int64_t heapStart, int64_t heapLength,
        int depth);
    void keepArray(uint16_t tag, int64_t pos, int64_t length);
    void considerThumbnail(int64_t pos, int64_t length);

    TIEStream& m_stream;
    int64_t m_origin;
    int64_t m_size;
    bool m_bigEndian;
    TIOParamsVals& m_target;
    // Shared by all heaps of the file, so nesting cannot multiply the per-heap limit.
    int m_recordsLeft = kMaxCiffRecords;
    int64_t m_bestPos = -1;
    int64_t m_bestLength = 0;
    int32_t m_bestWidth = kNoCandidateSide;
    int32_t m_bestHeight = kNoCandidateSide;
    std::vector<MakerArray> m_arrays;
    size_t m_arrayBytes = 0;
};

// Bytes up to a zero byte, `maxLength` bytes or the end of the stream; *next is where the
// following text starts.
std::string CiffWalker::readText(int64_t pos, int64_t maxLength, int64_t* next)
{
    std::string text;
    char chunk[4096];
    while (static_cast<int64_t>(text.size()) < maxLength) {
        const auto want = static_cast<size_t>(
            std::min<int64_t>(sizeof chunk, maxLength - static_cast<int64_t>(text.size())));
        const size_t got = readAt(pos + static_cast<int64_t>(text.size()), chunk, want);
        if (got == 0)
            break;
        if (const void* zero = std::memchr(chunk, 0, got)) {
            // The following text starts after the zero: with "Canon" at 100 the text has 5 bytes
            // and *next becomes 106.
            text.append(chunk, static_cast<size_t>(static_cast<const char*>(zero) - chunk));
            *next = pos + static_cast<int64_t>(text.size()) + 1;
            return text;
        }
        text.append(chunk, got);
    }
    *next = pos + static_cast<int64_t>(text.size());
    return text;
}

void CiffWalker::keepArray(uint16_t tag, int64_t pos, int64_t length)
{
    // Never more than the stream holds there, nor more than the maker note may collect.
    const int64_t there = pos >= 0 && pos < m_size ? m_size - pos : 0;
    const auto want = static_cast<size_t>(std::clamp<int64_t>(
        std::min(length, there), 0, static_cast<int64_t>(kMaxMakerNoteBytes - m_arrayBytes)));
    MakerArray array {tag, 0, std::vector<uint8_t>(want)};
    // A short read shrinks the array, so the count and the offsets in the note match the bytes
    // really held.
    array.data.resize(readAt(pos, array.data.data(), want));
    array.count = static_cast<uint32_t>(array.data.size() / 2);
    m_arrayBytes += array.data.size();
    m_arrays.push_back(std::move(array));
}

void CiffWalker::considerThumbnail(int64_t pos, int64_t length)
{
    int w = 0, h = 0;
    if (pos < 0 || pos >= m_size)
        return;
    const int64_t end = m_origin + std::min(m_size, pos + length);
    if (!readJpegFrameSize(m_stream, m_origin + pos, end, w, h))
        return;
    // Both sides must be smaller: after 160 x 120, a 150 x 200 frame is passed over, and of two
    // equal frames the first stays.
    if (w < m_bestWidth && h < m_bestHeight) {
        m_bestWidth = w;
        m_bestHeight = h;
        m_bestPos = pos;
        m_bestLength = end - (m_origin + pos);
    }
}

void CiffWalker::actOn(
    uint16_t kind, int64_t pos, int64_t length, int64_t heapStart, int64_t heapLength, int depth)
{
    int64_t next = 0;
    switch (kind) {
    case 0x0805:
        m_target.EXIF_IMAGEDESCRIPTION = readText(pos, length, &next);
        return;
    case 0x080A:
        // Make and model lie one after the other in this record; the first call leaves next just
        // past the make's zero byte.
        m_target.EXIF_MAKE = readText(pos, length, &next);
        m_target.EXIF_MODEL = readText(next, length, &next);
        return;
    case 0x080B:
        m_target.EXIF_SOFTWARE = readText(pos, length, &next);
        return;
    // Tags 1 and 4 are the numbers the arrays get in the maker note; a repeated record adds
    // another entry.
    case 0x102D:
        return keepArray(1, pos, length);
    case 0x102A:
        return keepArray(4, pos, length);
    case 0x1810: {
        uint8_t b[8];
        if (length >= 8 && readAt(pos, b, 8) == 8) {
            m_target.EXIF_EXIFIMAGEWIDTH = static_cast<int>(u32(b));
            m_target.EXIF_EXIFIMAGEHEIGHT = static_cast<int>(u32(b + 4));
        }
        return;
    }
    case 0x2007:
    case 0x2008:
        return considerThumbnail(pos, length);
    default:
        break;
    }
    // A sub-heap must lie inside its parent and the stream, and be smaller than the parent.
    const bool inside = pos >= heapStart && length < heapLength
        && pos + length <= heapStart + heapLength && pos + length <= m_size;
    if (isSubHeap(kind) && inside && depth < kMaxCiffDepth)
        walkHeap(pos, length, depth + 1);
}

void CiffWalker::walkHeap(int64_t start, int64_t length, int depth)
{
    uint8_t b[kRecordSize];
    // The last four bytes of a heap give the table's offset from the heap's start: with start 26
    // and length 1000 they lie at 1022.
    if (length < 4 || readAt(start + length - 4, b, 4) != 4)
        return;
    const int64_t table = start + u32(b);
    if (readAt(table, b, 2) != 2)
        return;
    const int count = std::min<int>(u16(b), kMaxRecordsPerHeap);
    for (int i = 0; i < count && m_recordsLeft > 0; ++i, --m_recordsLeft) {
        const int64_t at = table + 2 + static_cast<int64_t>(kRecordSize) * i;
        if (readAt(at, b, kRecordSize) != kRecordSize)
            return;
        const uint16_t word = u16(b);
        const int64_t after = at + static_cast<int64_t>(kRecordSize);
        // Top bits 01 mean that the 8 data bytes sit in the record itself, right after the word;
        // otherwise a 4-byte length and a 4-byte offset from the heap's start follow. The word
        // 0x4805 is thus kind 0x0805 with its data in the record.
        const bool inRecord = (word & 0xC000) == 0x4000;
        const int64_t pos = inRecord ? after - 8 : start + u32(b + 6);
        const int64_t len = inRecord ? 8 : u32(b + 2);
        actOn(word & 0x3FFF, pos, len, start, length, depth);
    }
}

void CiffWalker::finish()
{
    if (!m_target.EXIF_Thumbnail)
        m_target.EXIF_Thumbnail = std::make_unique<TIEBitmap>();
    // Emptied even when no candidate was found, so that no earlier thumbnail stays.
    m_target.EXIF_Thumbnail->FreeImage();
    if (m_bestPos >= 1)
        decodeJpegAt(m_stream, m_origin + m_bestPos, m_bestLength, *m_target.EXIF_Thumbnail,
            kMaxCiffThumbnailSide);

    std::vector<uint8_t>& note = m_target.EXIF_MakerNote.Stream();
    note.clear();
    auto put16 = [&](uint32_t v) {
        note.push_back(static_cast<uint8_t>(v));
        note.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put16(static_cast<uint32_t>(m_arrays.size()));
    // Array data follows the count and the 12-byte entries: with two arrays it starts at 2 + 24 =
    // 26, and if the first holds 92 bytes the second starts at 118.
    auto offset = static_cast<uint32_t>(2 + 12 * m_arrays.size());
    for (const MakerArray& a : m_arrays) {
        put16(a.tag);
        put16(kTypeShort);
        put32(a.count);
        put32(offset);
        offset += static_cast<uint32_t>(a.data.size());
    }
    for (const MakerArray& a : m_arrays)
        note.insert(note.end(), a.data.begin(), a.data.end());
    m_target.EXIF_MakerNote.Update();
}

} // namespace

bool IECRWGetCIFFAsExif(TIEStream& stream, TIOParamsVals& target)
{
    const int64_t origin = stream.Position();
    const int64_t size = stream.Size() - origin;
    uint8_t header[14];
    // Byte order mark (2 bytes), header length (4), then the signature; a mismatch returns before
    // the target is touched.
    if (!stream.ReadExact(header, sizeof header) || header[0] != header[1]
        || (header[0] != 0x49 && header[0] != 0x4D) || std::memcmp(header + 6, "HEAPCCDR", 8) != 0)
        return false;
    const bool bigEndian = header[0] == 0x4D;
    const uint32_t headerLength = bigEndian ? (uint32_t(header[2]) << 24)
            | (uint32_t(header[3]) << 16) | (uint32_t(header[4]) << 8) | header[5]
                                            : uint32_t(header[2]) | (uint32_t(header[3]) << 8)
            | (uint32_t(header[4]) << 16) | (uint32_t(header[5]) << 24);
    CiffWalker walker(stream, origin, size, bigEndian, target);
    // The root heap runs from the end of the header to the end of the stream. With a header length
    // beyond that nothing is walked, yet finish still runs and resets the thumbnail and the maker
    // note.
    if (int64_t(headerLength) < size)
        walker.walkHeap(headerLength, size - headerLength, 0);
    walker.finish();
    return false;
}

} // namespace pelmora
