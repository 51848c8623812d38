#pragma once

#include "core/ie_stream.h"
#include "core/progress_rec.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pelmora {

// TIFF field types this writer produces.
enum class TIFFFieldType : uint16_t {
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    Undefined = 7,
    SRational = 10,
};

// One 12-byte directory entry as it lands in the file (in the list's byte order). A value of at
// most four bytes sits left-justified in valueOrOffset; a longer one is elsewhere and this is its
// offset.
struct TIFFDirEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t valueOrOffset = 0;
};

struct TIFFRationalValue {
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};

// The entries of one directory of a TIFF structure that is being written.
//
// Out-of-line values are written to the stream the moment their entry is added, so they land
// in the order the caller adds entries; the directory itself is written last by
// writeDirectory, its entries sorted by tag. Several lists (IFD0 and its sub-directories) may
// write into the same structure at once. Offsets count from `base`, the position of the
// structure's header in the stream. Every write goes through SafeStreamWrite: a short write
// raises the progress record's abort flag and writing goes on until the caller polls it.
//
// Structures are little-endian unless the list is made big-endian (a structure that keeps the
// byte order of the camera's maker note); every value handed over as bytes must then be in that
// order.
class TIFFEntryList {
public:
    TIFFEntryList(
        TIEStream& stream, TProgressRec& progress, int64_t base = 0, bool bigEndian = false);

    // An empty list writing into the same structure (for a sub-directory).
    TIFFEntryList sibling() const
    {
        return TIFFEntryList(*m_stream, *m_progress, m_base, m_bigEndian);
    }
    bool bigEndian() const { return m_bigEndian; }

    void addByte(uint16_t tag, uint8_t value);
    void addShort(uint16_t tag, uint16_t value);
    void addLong(uint16_t tag, uint32_t value);
    void addShortArray(uint16_t tag, std::span<const uint16_t> values);
    void addLongArray(uint16_t tag, std::span<const uint32_t> values);
    void addRational(uint16_t tag, uint32_t numerator, uint32_t denominator);
    void addRationalArray(uint16_t tag, std::span<const TIFFRationalValue> values);
    // Empty text adds nothing; otherwise the text and its terminating zero (in the entry when
    // they fit in 4 bytes).
    void addAscii(uint16_t tag, std::string_view text);
    // The bytes unchanged, always out of line (type Byte or Undefined).
    void addBlob(uint16_t tag, TIFFFieldType type, std::span<const uint8_t> bytes);

    // The general form the operations above are built on: `bytes` is the whole value in file
    // order; up to 4 bytes go into the entry, more go out of line at a word-aligned offset.
    void addValue(uint16_t tag, TIFFFieldType type, uint32_t count, std::span<const uint8_t> bytes);
    // Like addValue but out of line whatever the size.
    void addOutOfLine(
        uint16_t tag, TIFFFieldType type, uint32_t count, std::span<const uint8_t> bytes);
    // An entry whose value the caller has already placed (such as a sub-directory pointer).
    void addEntry(const TIFFDirEntry& entry) { m_entries.push_back(entry); }
    // Writes `bytes` at `offset`, which must not lie behind the stream's position: the gap up
    // to it is filled with zeros. For values whose contents count on where they lie.
    void addValueAt(uint16_t tag, uint16_t type, uint32_t count, std::span<const uint8_t> bytes,
        uint32_t offset);
    bool has(uint16_t tag) const;

    // Pads the stream to an even offset and answers that offset.
    uint32_t align();
    // The stream position as an offset from the header; throws when it does not fit 32 bits.
    uint32_t currentOffset() const;
    // Writes the directory at the next even offset: u16 count, the entries sorted by tag, the
    // next-directory offset. Answers the directory's offset.
    uint32_t writeDirectory(uint32_t nextOffset);

    const std::vector<TIFFDirEntry>& entries() const { return m_entries; }
    TIEStream& stream() const { return *m_stream; }
    TProgressRec& progress() const { return *m_progress; }
    int64_t base() const { return m_base; }

private:
    void write(const void* data, size_t size);

    // The value-or-offset field of an entry whose value sits in it.
    uint32_t inlineField(std::span<const uint8_t> bytes) const;
    void append16(std::vector<uint8_t>& out, uint16_t v) const;
    void append32(std::vector<uint8_t>& out, uint32_t v) const;

    TIEStream* m_stream;
    TProgressRec* m_progress;
    int64_t m_base;
    bool m_bigEndian;
    std::vector<TIFFDirEntry> m_entries;
};

// Little-endian conversion for values built or inspected in memory.
inline void appendLE16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void appendLE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void appendBE16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

inline void appendBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void appendU16(std::vector<uint8_t>& out, uint16_t v, bool bigEndian)
{
    bigEndian ? appendBE16(out, v) : appendLE16(out, v);
}

inline void appendU32(std::vector<uint8_t>& out, uint32_t v, bool bigEndian)
{
    bigEndian ? appendBE32(out, v) : appendLE32(out, v);
}

inline uint16_t loadLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t loadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
        | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint16_t loadU16(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? static_cast<uint16_t>((p[0] << 8) | p[1]) : loadLE16(p);
}

inline uint32_t loadU32(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? (static_cast<uint32_t>(loadU16(p, true)) << 16) | loadU16(p + 2, true)
                     : loadLE32(p);
}

// Offset of the next-directory field of a directory written at `directoryOffset` with
// `entryCount` entries.
inline uint32_t TIFFNextFieldOffset(uint32_t directoryOffset, size_t entryCount)
{
    return directoryOffset + 2 + static_cast<uint32_t>(entryCount * 12);
}

// Starts a new structure at the stream's position: writes an 8-byte placeholder header of zeros
// and answers that position, the structure's base. A structure whose writer stops before
// FinishNewTIFFStructure keeps the zeros, which no reader mistakes for a TIFF header.
int64_t StartNewTIFFStructure(TIEStream& stream, TProgressRec& progress);

// Writes the final header at `base` ("II" or "MM", 42, the first directory's offset) and
// returns to the end of the stream.
void FinishNewTIFFStructure(TIEStream& stream, TProgressRec& progress, int64_t base,
    uint32_t firstDirectory, bool bigEndian = false);

// Writes a u32 in the structure's byte order at `position` and returns to the end of the stream
// (to link a new directory into a chain).
void PatchTIFFLong(TIEStream& stream, TProgressRec& progress, int64_t position, uint32_t value,
    bool bigEndian = false);

// Where a new directory goes into an existing chain.
struct TIFFInsertionPoint {
    bool found = false;        // false: not a TIFF structure, abort flag raised
    bool bigEndian = false;    // the structure's byte order, which the new directory must take
    int64_t patchPosition = 0; // stream position of the next-directory field to point at it
    uint32_t nextOffset = 0;   // the value that field held: the new directory's next offset
    int directoryCount = 0;    // directories found in the chain
};

// Walks the directory chain of the structure at the stream's position to insert a directory as
// page `pageIndex` (0 = first; beyond the end = last). A structure that does not start "II" 42
// or "MM" 42 (a BigTIFF file among them) raises the abort flag and is left untouched. A broken
// chain (an offset outside the stream, a directory that runs past the end, a loop, an absurd number
// of directories) ends where it breaks: the bad link is treated as the end of the chain, so the
// insertion replaces it rather than carrying it on. Leaves the stream positioned at its end.
TIFFInsertionPoint FindTIFFInsertionPoint(TIEStream& stream, TProgressRec& progress, int pageIndex);

} // namespace pelmora
