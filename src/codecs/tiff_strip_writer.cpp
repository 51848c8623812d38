/*
 * Writes the image rows as consecutive strips and records where each one lies. WriteTIFFStrips
 * prepares a row, hands it to StripCompressor, and ends the strip after a fixed number of rows or
 * at the last row; the stream position before and after gives its offset and byte count.
 * Compressor state lives within one strip, so each strip can be decoded by itself. The strip tags
 * are added only after the row loop has run to its end, and a raised abort flag leaves the loop
 * early.
 */
#include "codecs/tiff_strip_writer.h"

#include "codecs/deflate_stream.h"
#include "codecs/fax_encoder.h"
#include "codecs/packbits_encoder.h"
#include "codecs/tiff_row_preparation.h"
#include "codecs/tiff_tag_numbers.h"
#include "core/checked_size.h"
#include "core/safe_stream_write.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace pelmora {

namespace {

constexpr uint16_t kTagRowsPerStrip = 278;
constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagStripByteCounts = 279;

// The LZW and Deflate encoders throw when the stream refuses bytes; here that is a short
// write like any other, reported through the abort flag.
template <class Fn> void reportingShortWrites(TProgressRec& progress, Fn&& fn)
{
    // Only the Io code becomes an abort; a PelmoraError with another code is rethrown and reaches
    // the caller.
    try {
        fn();
    } catch (const PelmoraError& error) {
        if (error.code() != ErrorCode::Io)
            throw;
        progress.abort();
    }
}

// The compressor of one image: rows in, strips out; state carried within a strip only.
class StripCompressor {
public:
    StripCompressor(const TIFFImagePlan& plan, TIEStream& out, TProgressRec& progress)
        : m_plan(plan)
        , m_out(out)
        , m_progress(progress)
    {
    }
    ~StripCompressor()
    {
        if (m_lzwState != nullptr) { // an abandoned strip: free the state, ignore the stream
            try {
                // An exception leaving a destructor would terminate the program, so whatever the
                // hook throws while ending the strip is dropped.
                m_plan.lzw(nullptr, 0, &m_out, &m_lzwState);
            } catch (...) {
            }
        }
    }
    StripCompressor(const StripCompressor&) = delete;
    StripCompressor& operator=(const StripCompressor&) = delete;

    void row(const uint8_t* data, size_t bytes) { put(data, bytes); }
    void endStrip() { put(nullptr, 0); }

private:
    void put(const uint8_t* data, size_t bytes);

    // The plan, stream and progress record are held by reference and must outlive the compressor.
    const TIFFImagePlan& m_plan;
    TIEStream& m_out;
    TProgressRec& m_progress;
    void* m_lzwState = nullptr;
    CCITTStripState m_fax;
    // Null between strips; the first row of a strip creates it and the end of the strip destroys
    // it.
    std::unique_ptr<TZCompressionStream> m_zip;
};

// A null row ends the strip.
void StripCompressor::put(const uint8_t* data, size_t bytes)
{
    const int width = m_plan.bitmap->Width();
    const int fill = m_plan.fillOrder;
    switch (m_plan.compression) {
    case kTiffCcittRle:
        // This coding carries no state from row to row, so the end of a strip has nothing to
        // write.
        if (data != nullptr)
            CCITTHuffmanPutLine(data, width, m_out, fill, m_progress);
        return;
    case kTiffT4:
        // The null row is passed on to the T.4 and T.6 encoders, which share m_fax across the rows
        // of a strip.
        if (m_plan.twoDimensional)
            return CCITTHuffmanPutLineG32D(data, width, m_out, fill, m_progress, m_fax);
        return CCITTHuffmanPutLineG3(data, width, m_out, fill, m_progress, m_fax);
    case kTiffT6:
        return CCITTHuffmanPutLineG4(data, width, m_out, fill, m_progress, m_fax);
    case kTiffLzw:
        return reportingShortWrites(m_progress, [&] {
            m_plan.lzw(data, static_cast<int>(bytes), &m_out, &m_lzwState);
            // Forgets the ended strip's state, so the next row starts a new strip and the
            // destructor does not end this one twice.
            if (data == nullptr)
                m_lzwState = nullptr;
        });
    case kTiffPackBits:
        if (data != nullptr)
            packBitsEncodeRow(data, static_cast<int>(bytes), m_out, m_progress);
        return;
    case kTiffDeflate:
        // Each strip is a zlib stream of its own, begun at its first row.
        return reportingShortWrites(m_progress, [&] {
            if (data == nullptr) {
                // Finish comes before the reset and before the caller reads the stream position,
                // so that the byte count covers the end of the zlib data.
                if (m_zip)
                    m_zip->Finish();
                m_zip.reset();
                return;
            }
            if (!m_zip)
                m_zip = std::make_unique<TZCompressionStream>(
                    m_out, zCompressionLevelFor(m_plan.zipCompression));
            m_zip->Write(data, bytes);
        });
    default:
        if (data != nullptr)
            SafeStreamWrite(m_out, m_progress, data, bytes);
        return;
    }
}

void addStripTags(TIFFEntryList& ifd, int rowsPerStrip, const std::vector<uint32_t>& offsets,
    const std::vector<uint32_t>& counts)
{
    ifd.addLong(kTagRowsPerStrip, static_cast<uint32_t>(rowsPerStrip));
    // A single strip is stored as plain LONG values; with more, both tags become arrays with one
    // element per strip in the same order.
    if (offsets.size() == 1) {
        ifd.addLong(kTagStripOffsets, offsets[0]);
        ifd.addLong(kTagStripByteCounts, counts[0]);
    } else {
        ifd.addLongArray(kTagStripOffsets, offsets);
        ifd.addLongArray(kTagStripByteCounts, counts);
    }
}

} // namespace

uint32_t TIFFOffsetOf(const TIFFEntryList& ifd, int64_t position)
{
    // Offsets count from the structure's header, not from the start of the stream: position 1500
    // with base 1000 gives 500.
    const int64_t offset = position - ifd.base();
    enforce(offset >= 0 && offset <= int64_t(UINT32_MAX), ErrorCode::TooLarge,
        "TIFF data exceeds 4 GB");
    return static_cast<uint32_t>(offset);
}

int TIFFRowsPerStrip(int height, size_t rowLen, uint16_t compression, bool deflateInStrips)
{
    if (compression == kTiffJpeg || (compression == kTiffDeflate && !deflateInStrips))
        return height;
    // Computed in 64 bits, since height times row length can pass 32 bits.
    const uint64_t bytes = static_cast<uint64_t>(height) * rowLen;
    const uint64_t strips = std::max<uint64_t>(bytes / kTIFFStripBytes, 1);
    // 1000 rows of 3000 bytes make 3,000,000 bytes, hence 5 strips of 200 rows. Rows larger than
    // the target would give 0 here (10 rows / 22 strips), so at least one row is kept.
    return std::max(static_cast<int>(static_cast<uint64_t>(height) / strips), 1);
}

void WriteTIFFStrips(TIFFEntryList& ifd, const TIFFImagePlan& plan, TProgressRec& progress)
{
    const int height = plan.bitmap->Height();
    const int rowsPerStrip
        = TIFFRowsPerStrip(height, plan.bitmap->RowLen(), plan.compression, plan.deflateInStrips);
    TIEStream& out = ifd.stream();
    std::vector<uint8_t> row(TIFFPreparedRowBytes(plan));
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    StripCompressor compressor(plan, out, progress);
    // Strips follow each other without gaps, so the end of one serves as the start of the next.
    int64_t stripStart = out.Position();
    const double percentPerRow = 100.0 / height;
    for (int y = 0; y < height; ++y) {
        progress.report(static_cast<int>(y * percentPerRow));
        PrepareTIFFRow(plan, y, row.data());
        compressor.row(row.data(), row.size());
        // Tested after each row, before the strip is closed; the return leaves `ifd` without strip
        // tags, and the compressor's destructor releases an open LZW strip.
        if (progress.aborted())
            return;
        // The second condition closes a shorter last strip: 1000 rows at 300 per strip give 300,
        // 300, 300 and 100.
        if ((y + 1) % rowsPerStrip == 0 || y + 1 == height) {
            compressor.endStrip();
            const int64_t end = out.Position();
            offsets.push_back(TIFFOffsetOf(ifd, stripStart));
            counts.push_back(static_cast<uint32_t>(end - stripStart));
            stripStart = end;
        }
    }
    addStripTags(ifd, rowsPerStrip, offsets, counts);
}

} // namespace pelmora
