#pragma once

// Internal to the JPEG writer: the quantised DCT coefficients of a whole picture. The library
// computes them itself (colour conversion, downsampling, DCT, quantisation), one strip of whole
// MCU rows at a time, so strips can run on several threads and still give exactly the numbers
// of a one-pass compression.

#include "core/ie_bitmap.h"
#include "core/large_buffer.h"
#include "core/progress_rec.h"
#include "metadata/io_params_vals.h"

#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace pelmora {

// One component's blocks, 64 coefficients each in zig-zag order, padded to whole MCUs with the
// dummy blocks the library codes in interleaved scans (DC of the block before, AC zero).
class JpegCoefficientPlane {
public:
    JpegCoefficientPlane(
        int hSamp, int vSamp, int blocksWide, int blocksHigh, int paddedWide, int paddedHigh);

    int hSamp() const { return m_hSamp; }
    int vSamp() const { return m_vSamp; }
    int blocksWide() const { return m_blocksWide; } // real blocks
    int blocksHigh() const { return m_blocksHigh; }
    int paddedWide() const { return m_paddedWide; }
    int paddedHigh() const { return m_paddedHigh; }

    int16_t* block(int row, int col)
    {
        return reinterpret_cast<int16_t*>(m_data.data()) + blockIndex(row, col) * 64;
    }
    const int16_t* block(int row, int col) const
    {
        return reinterpret_cast<const int16_t*>(m_data.data()) + blockIndex(row, col) * 64;
    }

private:
    size_t blockIndex(int row, int col) const
    {
        return static_cast<size_t>(row) * static_cast<size_t>(m_paddedWide)
            + static_cast<size_t>(col);
    }

    int m_hSamp, m_vSamp, m_blocksWide, m_blocksHigh, m_paddedWide, m_paddedHigh;
    LargeBuffer m_data;
};

struct JpegCoefficients {
    std::vector<JpegCoefficientPlane> planes; // in component order
    int mcusWide = 0;                         // MCUs of an interleaved scan
    int mcusHigh = 0;
};

// How the coefficient work is cut up; the result does not depend on it.
struct JpegStripOptions {
    int minStripPixels = 1 << 19; // a strip is at least this many pixels (whole MCU rows)
    unsigned threads = 1;
};

// Planes of the size the settings give a `width` x `height` picture, every coefficient zero.
JpegCoefficients AllocateJpegCoefficients(int width, int height, const TIOParamsVals& params);

// Computes the coefficients of `bitmap` (24-bit, rows fed as B, G, R) compressed with
// `params` exactly as ConfigureJpegCompression sets the library up. `progress` gets the rows
// done on the calling thread; its abort flag is polled between strips. Answers false when the
// flag stopped the work. Library errors throw EIEJpegException.
bool ComputeJpegCoefficients(const TIEBitmap& bitmap, const TIOParamsVals& params,
    const JpegStripOptions& options, TProgressRec& progress, JpegCoefficients& out);

} // namespace pelmora
