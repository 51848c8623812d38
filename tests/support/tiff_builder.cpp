/*
 * Assembles TIFF and CIFF files byte by byte and encodes JPEGs of a single colour. TiffBuilder
 * collects directories and entries; build() then gets the offsets from layout() and emits the
 * bytes in the same order, so the two must agree on sizes and padding. CiffBuilder keeps a tree of
 * heaps and serialises it from the inside out, each heap's table after its data. Both write in the
 * builder's byte order, and raw entries let a test place sizes and offsets that match no data.
 */
#include "tests/support/tiff_builder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <stdexcept>

namespace pelmora::test {

namespace {

// Rounds up to an even size, 5 to 6 while 6 stays, because TIFF values start on even offsets.
size_t padded(size_t n)
{
    return n + (n & 1);
}

} // namespace

std::vector<uint8_t> TiffBuilder::u16(uint16_t v) const
{
    return m_bigEndian ? std::vector<uint8_t> {uint8_t(v >> 8), uint8_t(v)}
                       : std::vector<uint8_t> {uint8_t(v), uint8_t(v >> 8)};
}

std::vector<uint8_t> TiffBuilder::u32(uint32_t v) const
{
    if (m_bigEndian)
        return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

int TiffBuilder::addDirectory(bool inChain)
{
    m_dirs.push_back(Directory {inChain, {}, {}, -1});
    // The index is the handle that the other calls take as dir; at() there throws for an index not
    // handed out.
    return static_cast<int>(m_dirs.size()) - 1;
}

void TiffBuilder::addEntry(
    int dir, uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value)
{
    // count is written as given, while the space reserved follows the size of value.
    m_dirs.at(static_cast<size_t>(dir))
        .entries.push_back(Entry {tag, type, count, std::move(value)});
}

void TiffBuilder::addRawEntry(
    int dir, uint16_t tag, uint16_t type, uint32_t count, uint32_t valueOrOffset)
{
    Entry e {tag, type, count, {}};
    // The last field is written exactly as passed and no value bytes are laid out for it, so it
    // may point anywhere.
    e.raw = true;
    e.rawValue = valueOrOffset;
    m_dirs.at(static_cast<size_t>(dir)).entries.push_back(std::move(e));
}

void TiffBuilder::addShort(int dir, uint16_t tag, std::vector<uint16_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint16_t v : values) {
        auto b = u16(v);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    // The count is in values, not bytes: {8, 8, 8} gives count 3 and 6 bytes, too many to sit in
    // the entry itself.
    addEntry(dir, tag, 3, static_cast<uint32_t>(values.size()), std::move(bytes));
}

void TiffBuilder::addLong(int dir, uint16_t tag, std::vector<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t v : values) {
        auto b = u32(v);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    addEntry(dir, tag, 4, static_cast<uint32_t>(values.size()), std::move(bytes));
}

void TiffBuilder::addByte(int dir, uint16_t tag, uint16_t type, std::vector<uint8_t> values)
{
    // Taken before the move, which may leave values empty.
    const auto count = static_cast<uint32_t>(values.size());
    addEntry(dir, tag, type, count, std::move(values));
}

void TiffBuilder::addAscii(int dir, uint16_t tag, const std::string& text, bool terminate)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (terminate)
        bytes.push_back(0);
    // The count includes the terminator when there is one: "abc" counts 4 with it and 3 without.
    const auto count = static_cast<uint32_t>(bytes.size());
    addEntry(dir, tag, 2, count, std::move(bytes));
}

void TiffBuilder::addRational(
    int dir, uint16_t tag, std::vector<std::pair<int32_t, int32_t>> values, bool isSigned)
{
    std::vector<uint8_t> bytes;
    for (auto [n, d] : values) {
        // Negative numbers keep their two's complement bits: -1/3 is stored as 0xFFFFFFFF and 3.
        for (auto v : {u32(static_cast<uint32_t>(n)), u32(static_cast<uint32_t>(d))})
            bytes.insert(bytes.end(), v.begin(), v.end());
    }
    addEntry(dir, tag, isSigned ? 10 : 5, static_cast<uint32_t>(values.size()), std::move(bytes));
}

void TiffBuilder::addWide(int dir, uint16_t tag, const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    // The low byte comes first whatever the byte order of the file, since the text is stored as
    // plain bytes. "AB" takes 6 bytes with its two-byte terminator.
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    addByte(dir, tag, 1, std::move(bytes));
}

void TiffBuilder::addPointer(int dir, uint16_t tag, int target)
{
    Entry e {tag, 4, 1, {}};
    // Only the index is kept; build() turns it into an offset, so the target directory may be
    // added later but must exist by then.
    e.pointsTo = target;
    m_dirs.at(static_cast<size_t>(dir)).entries.push_back(std::move(e));
}

void TiffBuilder::addJpegThumbnail(int dir, std::vector<uint8_t> jpeg)
{
    Directory& d = m_dirs.at(static_cast<size_t>(dir));
    // Tag 513 receives the offset of the tail and 514 its length. The length is read before jpeg
    // is moved away. A directory has one tail, so a second call replaces the bytes of the first.
    Entry start {513, 4, 1, {}};
    start.pointsToTail = true;
    d.entries.push_back(std::move(start));
    addLong(dir, 514, {static_cast<uint32_t>(jpeg.size())});
    d.tail = std::move(jpeg);
}

std::vector<uint32_t> TiffBuilder::layout(std::vector<uint32_t>* tailOffsets) const
{
    std::vector<uint32_t> offsets;
    // The first directory follows the 8-byte header.
    size_t at = 8;
    for (const Directory& d : m_dirs) {
        offsets.push_back(static_cast<uint32_t>(at));
        // Entry count, 12 bytes per entry and the next-directory offset. With two entries, one
        // holding a 6-byte value, the first directory spans 8 to 38, its value 38 to 44, and the
        // next directory starts at 44.
        at += 2 + 12 * d.entries.size() + 4;
        // Must pick the same entries that build() writes out of line; pointer entries have an
        // empty value and take no room here.
        for (const Entry& e : d.entries)
            if (!e.raw && e.value.size() > 4)
                at += padded(e.value.size());
        if (tailOffsets != nullptr)
            tailOffsets->push_back(static_cast<uint32_t>(at));
        at += padded(d.tail.size());
    }
    return offsets;
}

uint32_t TiffBuilder::directoryOffset(int dir) const
{
    // Holds for the present contents only: adding to this or an earlier directory can move later
    // ones.
    return layout(nullptr).at(static_cast<size_t>(dir));
}

std::vector<uint8_t> TiffBuilder::build() const
{
    std::vector<uint32_t> tails;
    const std::vector<uint32_t> offsets = layout(&tails);
    auto append = [](std::vector<uint8_t>& out, const std::vector<uint8_t>& b) {
        out.insert(out.end(), b.begin(), b.end());
    };
    std::vector<uint8_t> out
        = m_bigEndian ? std::vector<uint8_t> {'M', 'M'} : std::vector<uint8_t> {'I', 'I'};
    append(out, u16(42));
    // The header points at the first directory in the chain, which need not be the first one
    // added, or at 0 when none is.
    int firstChain = -1;
    for (size_t i = 0; i < m_dirs.size() && firstChain < 0; ++i)
        if (m_dirs[i].inChain)
            firstChain = static_cast<int>(i);
    append(out, u32(firstChain < 0 ? 0 : offsets[static_cast<size_t>(firstChain)]));
    for (size_t i = 0; i < m_dirs.size(); ++i) {
        const Directory& d = m_dirs[i];
        append(out, u16(static_cast<uint16_t>(d.entries.size())));
        // Out-of-line values start right after the next-directory field, so valueAt plus the bytes
        // gathered so far is the file offset of the next value.
        size_t valueAt = offsets[i] + 2 + 12 * d.entries.size() + 4;
        std::vector<uint8_t> values;
        for (const Entry& e : d.entries) {
            append(out, u16(e.tag));
            append(out, u16(e.type));
            append(out, u32(e.count));
            // Raw and pointer entries must be tested before the size, because their empty value
            // would otherwise be written as four zero bytes.
            if (e.raw) {
                append(out, u32(e.rawValue));
            } else if (e.pointsTo >= 0) {
                append(out, u32(offsets.at(static_cast<size_t>(e.pointsTo))));
            } else if (e.pointsToTail) {
                append(out, u32(tails[i]));
            } else if (e.value.size() <= 4) {
                std::vector<uint8_t> inlineBytes = e.value;
                // Short values fill the field from the left in either byte order: a big-endian
                // SHORT 6 becomes 00 06 00 00.
                inlineBytes.resize(4, 0);
                append(out, inlineBytes);
            } else {
                append(out, u32(static_cast<uint32_t>(valueAt + values.size())));
                append(values, e.value);
                // The same padding that layout() counts; without it every later offset would be
                // one too high.
                if (e.value.size() & 1)
                    values.push_back(0);
            }
        }
        // Directories outside the chain are stepped over and end with 0 themselves: with only 0
        // and 2 of three in the chain, 0 leads to 2, and 1 and 2 lead nowhere.
        uint32_t next = 0;
        for (size_t j = i + 1; j < m_dirs.size() && d.inChain; ++j)
            if (m_dirs[j].inChain) {
                next = offsets[j];
                break;
            }
        // An override of 0 or more wins over the chain, even for a directory outside it.
        if (d.nextOverride >= 0)
            next = static_cast<uint32_t>(d.nextOverride);
        append(out, u32(next));
        append(out, values);
        append(out, d.tail);
        if (d.tail.size() & 1)
            out.push_back(0);
    }
    return out;
}

// ---- CIFF ----

void CiffBuilder::Heap::addData(uint16_t kind, std::vector<uint8_t> data)
{
    Record r;
    r.tagWord = kind;
    r.data = std::move(data);
    records.push_back(std::move(r));
}

void CiffBuilder::Heap::addInRecord(uint16_t kind, uint32_t first, uint32_t second)
{
    Record r;
    // 0x4000 marks data kept in the record itself, so the size and offset fields carry eight bytes
    // of content.
    r.tagWord = static_cast<uint16_t>(0x4000 | kind);
    r.inRecord = true;
    r.size = first;
    r.offset = second;
    records.push_back(std::move(r));
}

void CiffBuilder::Heap::addRaw(uint16_t tagWord, uint32_t size, uint32_t offset)
{
    Record r;
    r.tagWord = tagWord;
    // The tag word, size and offset go into the table untouched, and no data is stored for them.
    r.rawPlacement = true;
    r.size = size;
    r.offset = offset;
    records.push_back(std::move(r));
}

CiffBuilder::Heap& CiffBuilder::Heap::addSubHeap(uint16_t kind)
{
    Record r;
    r.tagWord = kind;
    r.sub = std::make_unique<Heap>();
    records.push_back(std::move(r));
    // Each sub-heap has its own allocation, so the reference stays valid when records grows.
    return *records.back().sub;
}

void CiffBuilder::put16(std::vector<uint8_t>& out, uint32_t v) const
{
    if (m_bigEndian) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    } else {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
}

void CiffBuilder::put32(std::vector<uint8_t>& out, uint32_t v) const
{
    if (m_bigEndian) {
        put16(out, v >> 16);
        put16(out, v & 0xFFFF);
    } else {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    }
}

std::vector<uint8_t> CiffBuilder::heapBytes(const Heap& heap) const
{
    std::vector<uint8_t> data;
    std::vector<std::pair<uint32_t, uint32_t>> placement;
    for (const Heap::Record& r : heap.records) {
        if (r.inRecord || r.rawPlacement) {
            // No data is added, but the entry keeps placement in step with records, which the
            // table loop indexes together.
            placement.emplace_back(r.size, r.offset);
            continue;
        }
        // Offsets count from the start of the heap that holds the record, so a finished sub-heap
        // can be copied in unchanged at any position.
        std::vector<uint8_t> bytes = r.sub ? heapBytes(*r.sub) : r.data;
        placement.emplace_back(
            static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(data.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    // Noted before the table is appended, because the heap's last four bytes must tell where it
    // starts. Records of 10 and 4 bytes put it at 14; 2 bytes of count, 20 of entries and the
    // final 4 make a heap of 40.
    const auto table = static_cast<uint32_t>(data.size());
    put16(data, static_cast<uint32_t>(heap.records.size()));
    for (size_t i = 0; i < heap.records.size(); ++i) {
        put16(data, heap.records[i].tagWord);
        put32(data, placement[i].first);
        put32(data, placement[i].second);
    }
    put32(data, table);
    return data;
}

std::vector<uint8_t> CiffBuilder::build() const
{
    std::vector<uint8_t> out
        = m_bigEndian ? std::vector<uint8_t> {'M', 'M'} : std::vector<uint8_t> {'I', 'I'};
    constexpr uint32_t kHeaderLength = 26;
    put32(out, kHeaderLength);
    for (char c : std::string("HEAPCCDR"))
        out.push_back(static_cast<uint8_t>(c));
    // Byte order, length and signature take 14 bytes; zeros fill the rest up to the root heap at
    // 26.
    out.resize(kHeaderLength, 0);
    std::vector<uint8_t> heap = heapBytes(m_root);
    out.insert(out.end(), heap.begin(), heap.end());
    return out;
}

// ---- JPEG ----

namespace {

// pub must stay the first member, since throwingExit casts libjpeg's pointer to it back to the
// whole struct.
struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg does not allow error_exit to return, and its default ends the process, so control jumps
// back into makeJpeg.
extern "C" void throwingExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

} // namespace

std::vector<uint8_t> makeJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    jpeg_compress_struct cinfo {};
    JpegError err {};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = throwingExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Set before the first call that can fail; a later libjpeg error resumes here and leaves as a
    // C++ exception.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        throw std::runtime_error("libjpeg refused the test image");
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates the output with malloc and stores its final address and length here when
    // compression finishes, so both are read only after that.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already and resets the quality, so it stands between the two.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[3 * x] = r;
        row[3 * x + 1] = g;
        row[3 * x + 2] = b;
    }
    // libjpeg advances next_scanline itself; the same row serves for every line of the picture.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace pelmora::test
