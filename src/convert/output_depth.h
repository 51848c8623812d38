#pragma once

namespace pelmora {

class TImageIO;

// The bits per sample a TIFF output may be written with: 8 (the default) or 16.
inline constexpr int kTiffDepthDefault = 8;
inline constexpr int kTiffDepthDeep = 16;

// Whether the compression at this index of the compression list can hold 16 bits per sample:
// the fax codings hold 1-bit data and the two JPEG ones 8-bit data; the others hold any depth.
bool TiffCompressionHoldsSixteenBits(int compressionIndex);

// Whether a TIFF output with this depth choice and compression is written with 16 bits per
// sample (a choice the compression cannot hold gives 8 bits, as the dialogs show it greyed).
bool WritesSixteenBits(int depth, int compressionIndex);

// Before a load: whether the reader keeps the file's own depth (16-bit TIFF and PNG files, RAW
// files developed at 16 bits) instead of reducing it to 8 bits.
void RequestSourceDepth(TImageIO& io, bool sixteenBits);
// After a load: the picture in the layout the corrections and the writer work on, 48-bit RGB
// for a 16-bit output (8-bit sources are widened, each value x 257) and 24-bit RGB otherwise,
// with BITSPERSAMPLE and SAMPLESPERPIXEL to match.
void SetWorkingDepth(TImageIO& io, bool sixteenBits);

} // namespace pelmora
