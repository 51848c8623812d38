#pragma once

#include "core/ie_stream.h"
#include "core/pelmora_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pelmora {

// zlib reported a failure; the message is zlib's own text for the result.
class EZCompressionError : public PelmoraError {
public:
    explicit EZCompressionError(const std::string& message)
        : PelmoraError(ErrorCode::Codec, message)
    {
    }
};

// zlib levels: none 0, fastest 1, zlib's default 6, maximum 9.
enum class TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };

// The level for the record's TIFF_ZIPCOMPRESSION: 0 fastest, 1 default, 2 maximum. Any other
// value is a caller error (InvalidArgument).
TZCompressionLevel zCompressionLevelFor(int tiffZipCompression);

// One zlib stream (two-byte header, deflate data, Adler-32; 15-bit window, memory level 8,
// default strategy) written to `out` in blocks of 64 KB. Rows go in with Write and are never
// flushed on their own; Finish ends the zlib stream and writes the rest. The destructor finishes
// an unfinished stream too, but swallows failures: call Finish to hear about them.
// Failures: zlib's negative results throw EZCompressionError; a block the stream takes only in
// part throws PelmoraError(Io), after which the object only accepts destruction.
class TZCompressionStream {
public:
    TZCompressionStream(TIEStream& out, TZCompressionLevel level);
    ~TZCompressionStream();
    TZCompressionStream(const TZCompressionStream&) = delete;
    TZCompressionStream& operator=(const TZCompressionStream&) = delete;

    void Write(const void* data, size_t count);
    void Finish();
    bool finished() const { return m_finished; }
    // Compressed bytes handed to the output so far.
    uint64_t compressedSize() const { return m_written; }

private:
    struct Impl;
    void drain(int flush);
    void writeBlock(size_t count);

    TIEStream& m_out;
    std::unique_ptr<Impl> m_impl;
    bool m_finished = false;
    bool m_failed = false;
    uint64_t m_written = 0;
};

} // namespace pelmora
