/*
 * Compresses data with zlib into a 64 KB block that goes to the output stream each time it fills.
 * Write and Finish both feed drain, which runs deflate and passes full blocks to writeBlock;
 * Finish then sends the partly filled last one. Two flags keep the order: Write throws once either
 * is set, and the destructor finishes the stream only when neither is.
 */
#include "codecs/deflate_stream.h"

#include <zlib.h>

#include <climits>
#include <vector>

namespace pelmora {

namespace {

constexpr size_t kBlockSize = 65536;
constexpr int kWindowBits = 15; // positive: zlib format, not raw deflate or gzip
constexpr int kMemoryLevel = 8;

int zlibLevel(TZCompressionLevel level)
{
    switch (level) {
    case TZCompressionLevel::zcNone:
        return Z_NO_COMPRESSION;
    case TZCompressionLevel::zcFastest:
        return Z_BEST_SPEED;
    case TZCompressionLevel::zcDefault:
        return Z_DEFAULT_COMPRESSION;
    case TZCompressionLevel::zcMax:
        return Z_BEST_COMPRESSION;
    }
    throw PelmoraError(ErrorCode::InvalidArgument, "unknown compression level");
}

[[noreturn]] void throwZlib(int result, const z_stream& stream)
{
    // zlib does not set msg for every error; zError has a text for the result code itself.
    throw EZCompressionError(stream.msg != nullptr ? stream.msg : zError(result));
}

} // namespace

// The zeroed stream makes zlib use its own allocator. zlib keeps a pointer back to the z_stream,
// so it must not move after deflateInit2.
struct TZCompressionStream::Impl {
    z_stream stream {};
    std::vector<Bytef> block = std::vector<Bytef>(kBlockSize);
};

TZCompressionLevel zCompressionLevelFor(int tiffZipCompression)
{
    switch (tiffZipCompression) {
    case 0:
        return TZCompressionLevel::zcFastest;
    case 1:
        return TZCompressionLevel::zcDefault;
    case 2:
        return TZCompressionLevel::zcMax;
    default:
        throw PelmoraError(ErrorCode::InvalidArgument,
            "TIFF_ZIPCOMPRESSION must be 0, 1 or 2, not " + std::to_string(tiffZipCompression));
    }
}

TZCompressionStream::TZCompressionStream(TIEStream& out, TZCompressionLevel level)
    : m_out(out)
    , m_impl(std::make_unique<Impl>())
{
    z_stream& z = m_impl->stream;
    const int result = deflateInit2(
        &z, zlibLevel(level), Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    // A throw here skips the destructor, and so deflateEnd; deflateInit2 releases what it
    // allocated when it fails.
    if (result != Z_OK)
        throwZlib(result, z);
    z.next_out = m_impl->block.data();
    z.avail_out = kBlockSize;
}

TZCompressionStream::~TZCompressionStream()
{
    // After a failure Finish would only throw, so it is skipped; deflateEnd must run in either
    // case to free zlib's state.
    if (!m_finished && !m_failed) {
        try {
            Finish();
        } catch (...) {
            // A destructor cannot report; Finish() is the place to learn of failures.
        }
    }
    deflateEnd(&m_impl->stream);
}

void TZCompressionStream::Write(const void* data, size_t count)
{
    enforce(!m_finished && !m_failed, ErrorCode::InvalidArgument,
        "write to a finished or failed compression stream");
    z_stream& z = m_impl->stream;
    const auto* bytes = static_cast<const Bytef*>(data);
    while (count > 0) {
        // avail_in is a uInt, so a longer input goes in as several pieces.
        const uInt piece = count > UINT_MAX ? UINT_MAX : static_cast<uInt>(count);
        z.next_in = const_cast<Bytef*>(bytes); // zlib's interface predates const
        z.avail_in = piece;
        drain(Z_NO_FLUSH);
        bytes += piece;
        count -= piece;
    }
}

void TZCompressionStream::Finish()
{
    if (m_finished)
        return;
    enforce(!m_failed, ErrorCode::InvalidArgument, "finishing a failed compression stream");
    z_stream& z = m_impl->stream;
    z.next_in = nullptr;
    z.avail_in = 0;
    drain(Z_FINISH);
    // drain returns with room left in the block: with avail_out at 65000, the last 536 bytes are
    // written here.
    writeBlock(kBlockSize - z.avail_out);
    m_finished = true;
}

// Runs deflate until it has taken all input (or, when finishing, until the stream end),
// writing every full block on the way.
void TZCompressionStream::drain(int flush)
{
    z_stream& z = m_impl->stream;
    for (;;) {
        const int result = deflate(&z, flush);
        if (result < 0 && result != Z_BUF_ERROR) {
            m_failed = true;
            throwZlib(result, z);
        }
        // A full block may hide output zlib still holds, so deflate runs again even when no input
        // is left.
        if (z.avail_out == 0) {
            writeBlock(kBlockSize);
            continue;
        }
        // With room left, zlib stops only when it is done (Z_BUF_ERROR: nothing to do at all).
        if (result == Z_BUF_ERROR || result == Z_STREAM_END || flush != Z_FINISH)
            return;
    }
}

void TZCompressionStream::writeBlock(size_t count)
{
    z_stream& z = m_impl->stream;
    if (count > 0) {
        const size_t written = m_out.Write(m_impl->block.data(), count);
        // Counted before the check, so compressedSize includes the part of a short write that did
        // arrive.
        m_written += written;
        if (written != count) {
            m_failed = true;
            throw PelmoraError(
                ErrorCode::Io, "the compressed data could not be written completely");
        }
    }
    // The block is reused, so deflate needs its output pointer and room reset before the next
    // call.
    z.next_out = m_impl->block.data();
    z.avail_out = kBlockSize;
}

} // namespace pelmora
