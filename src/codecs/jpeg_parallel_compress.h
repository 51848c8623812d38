#pragma once

// Internal to the JPEG writer: a compression that uses every core and still writes exactly the
// file the library writes in one pass. The library computes the coefficients strip by strip
// (ComputeJpegCoefficients) and writes every marker itself; only the Huffman coding of the
// scans, each scan on its own thread, is ours (jpeg_scan_coder.h), handed to the library's
// marker writer in script order.

#include "codecs/jpeg_coefficients.h"
#include "core/ie_bitmap.h"
#include "core/progress_rec.h"
#include "metadata/io_params_vals.h"

#include <cstdio>
#include <functional>
#include <jpeglib.h>

namespace pelmora {

struct JpegParallelOptions {
    unsigned threads = 1;
    int minStripPixels = 1 << 19;
};

// Whether the settings in `cinfo` (configured, not started) are ones the parallel compression
// reproduces: Huffman coding without restart markers or input smoothing.
bool JpegParallelCompressionApplies(const jpeg_compress_struct& cinfo);

// Compresses `bitmap` with the settings in `cinfo` (configured by ConfigureJpegCompression
// from `params`, destination attached, not started). `writeMarkers` runs once the library has
// written its own header markers. Stops without finishing when the abort flag of `progress`
// is raised; library errors throw as in a one-pass compression.
void CompressJpegInParallel(jpeg_compress_struct& cinfo, const TIEBitmap& bitmap,
    const TIOParamsVals& params, const JpegParallelOptions& options, TProgressRec& progress,
    const std::function<void()>& writeMarkers);

// The second half of CompressJpegInParallel: writes the file of `coefficients` (as
// ComputeJpegCoefficients gives them for the settings in `cinfo`), coding the scans on up to
// `threads` threads.
void WriteJpegFromCoefficients(jpeg_compress_struct& cinfo, JpegCoefficients coefficients,
    unsigned threads, TProgressRec& progress, const std::function<void()>& writeMarkers);

} // namespace pelmora
