/*
 * Shared guards and bookkeeping for the format readers: size limits are tested before memory is
 * taken, geometry is written to the record in one place, and row counts become percentages. Broken
 * limits are thrown as PelmoraError, while an abort is only answered as false, leaving the reader
 * to stop.
 */
#include "imaging/image_read_support.h"

#include "core/checked_size.h"
#include "core/ie_stream.h"
#include "core/pelmora_error.h"

namespace pelmora {

void IECheckReadDimensions(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        throw PelmoraError(ErrorCode::CorruptData, "image has no pixels");
    // The sides are tested first, so the product is formed only for sides within kMaxDimension.
    // 16384 x 16384 is exactly 2^28 pixels and is not over the pixel limit.
    if (width > TIEBitmap::kMaxDimension || height > TIEBitmap::kMaxDimension
        || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kIEMaxReadPixels)
        throw PelmoraError(ErrorCode::TooLarge,
            "the picture is too large: " + std::to_string(width) + " x " + std::to_string(height)
                + " pixels, where the limit is " + std::to_string(kIEMaxReadPixels)
                + " pixels in all and " + std::to_string(TIEBitmap::kMaxDimension) + " on a side");
}

std::vector<uint8_t> IEReadWholeStream(TIEStream& stream)
{
    const int64_t size = stream.Size();
    if (size < 0 || static_cast<uint64_t>(size) > kIEMaxWholeFileBytes)
        throw PelmoraError(ErrorCode::TooLarge, "file is too large to read");
    std::vector<uint8_t> data(static_cast<size_t>(size));
    stream.Seek(0);
    if (!stream.ReadExact(data.data(), data.size()))
        throw PelmoraError(ErrorCode::Io, "file could not be read to its end");
    return data;
}

void IESetReadGeometry(
    TIOParamsVals& params, int width, int height, int bitsPerSample, int samplesPerPixel)
{
    params.WIDTH = width;
    params.HEIGHT = height;
    params.BITSPERSAMPLE = bitsPerSample;
    params.SAMPLESPERPIXEL = samplesPerPixel;
}

// At least one row is assumed, so row() never divides by zero.
TIERowProgress::TIERowProgress(TProgressRec& progress, int rows)
    : m_progress(progress)
    , m_rows(rows > 0 ? rows : 1)
{
}

bool TIERowProgress::row(int y)
{
    // Computed in 64 bits, since the product could overflow an int. With 400 rows, row 0 gives 0,
    // row 3 gives 1 and row 399 gives 100.
    const int percent = static_cast<int>((static_cast<int64_t>(y) + 1) * 100 / m_rows);
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        m_progress.report(percent);
    }
    // Asked on every row, even when the percentage has not moved.
    return !m_progress.aborted();
}

} // namespace pelmora
