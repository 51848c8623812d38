#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelmora::test {

// Builds small TIFF structures byte by byte for tests: a header, a chain of directories and
// sub-directories, entries with inline or out-of-line values, in either byte order.
// Directories are laid out in the order they were added, each followed by its long values.
class TiffBuilder {
public:
    explicit TiffBuilder(bool bigEndian = false)
        : m_bigEndian(bigEndian)
    {
    }

    // A directory of the main chain (IFD0, IFD1 ...) or, with inChain = false, a sub-directory
    // that only a pointer entry reaches. Answers its handle.
    int addDirectory(bool inChain = true);

    // An entry whose value bytes are given in file order (count x type size of them).
    void addEntry(int dir, uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value);
    // An entry whose value-or-offset field holds exactly these four bytes (no value is laid out).
    void addRawEntry(int dir, uint16_t tag, uint16_t type, uint32_t count, uint32_t valueOrOffset);
    void addShort(int dir, uint16_t tag, std::vector<uint16_t> values);
    void addLong(int dir, uint16_t tag, std::vector<uint32_t> values);
    void addByte(int dir, uint16_t tag, uint16_t type, std::vector<uint8_t> values);
    // ASCII, with a terminating zero byte unless `terminate` is false.
    void addAscii(int dir, uint16_t tag, const std::string& text, bool terminate = true);
    void addRational(int dir, uint16_t tag, std::vector<std::pair<int32_t, int32_t>> values,
        bool isSigned = false);
    // An XP tag: UTF-16LE code units and a zero unit, as BYTE.
    void addWide(int dir, uint16_t tag, const std::u16string& text);
    // A LONG entry pointing at another directory (34665 EXIF, 34853 GPS, or any tag).
    void addPointer(int dir, uint16_t tag, int target);
    // Bytes appended behind the structure; an entry (tag 513 JPEGInterchangeFormat and 514
    // its length) of `dir` points at them.
    void addJpegThumbnail(int dir, std::vector<uint8_t> jpeg);
    // Overrides the next-directory offset of `dir` (for loops and broken chains).
    void setNextOffset(int dir, uint32_t offset)
    {
        m_dirs.at(static_cast<size_t>(dir)).nextOverride = offset;
    }

    // The structure; offsets count from its first byte.
    std::vector<uint8_t> build() const;
    // Where directory `dir` lies in what build() answers.
    uint32_t directoryOffset(int dir) const;

    std::vector<uint8_t> u16(uint16_t v) const;
    std::vector<uint8_t> u32(uint32_t v) const;

private:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> value; // file order; laid out behind the directory when > 4 bytes
        int pointsTo = -1;          // directory handle for pointer entries
        bool pointsToTail = false;  // offset of this directory's tail data
        bool raw = false;
        uint32_t rawValue = 0;
    };
    struct Directory {
        bool inChain = true;
        std::vector<Entry> entries;
        std::vector<uint8_t> tail; // JPEG thumbnail bytes
        int64_t nextOverride = -1;
    };
    std::vector<uint32_t> layout(std::vector<uint32_t>* tailOffsets) const;

    bool m_bigEndian;
    std::vector<Directory> m_dirs;
};

// Builds a CIFF file (CRW): header, root heap, records, sub-heaps.
class CiffBuilder {
public:
    struct Heap {
        struct Record {
            uint16_t tagWord = 0;
            std::vector<uint8_t> data; // stored in the heap
            bool inRecord = false;     // storage bits 01: size and offset fields are the data
            uint32_t size = 0;
            uint32_t offset = 0;
            std::unique_ptr<Heap> sub;
            bool rawPlacement = false; // size/offset given as is
        };
        std::vector<Record> records;

        void addData(uint16_t kind, std::vector<uint8_t> data);
        void addText(uint16_t kind, const std::string& bytes)
        {
            addData(kind, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        }
        // A record whose data are its own size and offset fields (storage bits 01).
        void addInRecord(uint16_t kind, uint32_t first, uint32_t second);
        // A record with size and offset fields given as is (for damaged files).
        void addRaw(uint16_t tagWord, uint32_t size, uint32_t offset);
        Heap& addSubHeap(uint16_t kind);
    };

    explicit CiffBuilder(bool bigEndian = false)
        : m_bigEndian(bigEndian)
    {
    }
    Heap& root() { return m_root; }
    std::vector<uint8_t> build() const;

private:
    std::vector<uint8_t> heapBytes(const Heap& heap) const;
    void put16(std::vector<uint8_t>& out, uint32_t v) const;
    void put32(std::vector<uint8_t>& out, uint32_t v) const;

    bool m_bigEndian;
    Heap m_root;
};

// A baseline JPEG of one flat colour, made by libjpeg.
std::vector<uint8_t> makeJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b);

} // namespace pelmora::test
