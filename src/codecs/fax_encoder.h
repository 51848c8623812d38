#pragma once

#include "core/ie_stream.h"
#include "core/progress_rec.h"

#include <cstdint>
#include <vector>

namespace pelmora {

// Bilevel fax codings for TIFF compressions 2, 3 and 4.
//
// Input rows: `width` pixels, one bit each, most significant bit first, 1 = BLACK, 0 = white.
// That is the inverse of a 1-bit TIEBitmap (1 = white): the TIFF writer inverts each row before
// handing it over and writes PhotometricInterpretation 0 (WhiteIsZero). Bits after the last
// pixel of a row are ignored. The row holds (width + 7) / 8 bytes.
//
// Fill order: 2 fills each output byte from its least significant bit up (every byte is the
// bit-reverse of fill order 1); any other value fills from the most significant bit down.
//
// Output: each call writes the whole bytes it completed with one SafeStreamWrite; a short write
// raises progress's abort flag (the writer stops at its next row). A width below 1, or a width
// different from the strip's first row, is an InvalidArgument error.
//
// Strips (compressions 3 and 4): the bits of an unfinished byte carry from row to row through
// a CCITTStripState, and the two-dimensional codings keep the previous row there. Per strip:
//     CCITTStripState state;               // or one object reused for every strip
//     for each row of the strip: CCITTHuffmanPutLineG4(row, width, out, fillOrder, progress,
//     state); CCITTHuffmanPutLineG4(nullptr, width, out, fillOrder, progress, state); // end of
//     strip
// The end-of-strip call writes the closing codes and padding and returns the state to its
// empty form, so each strip decodes on its own. An end call for a strip without rows writes
// nothing.

// The coder's own bookkeeping for one strip; callers only create, reuse or discard it.
struct CCITTStripState {
    bool started = false; // a row of the current strip has been coded
    int width = 0;
    int carryBits = 0;              // 0..7 bits of an unfinished output byte...
    uint8_t carryByte = 0;          // ...at the top of this byte, in fill order 1
    std::vector<uint8_t> reference; // the previous row (two-dimensional codings)
    std::vector<uint8_t> coded;     // a coded row before its single write

    void reset();
};

// Compression 2 (Modified Huffman): each row one-dimensionally, padded to a whole byte; no EOL.
// No state: a null row does nothing.
void CCITTHuffmanPutLine(
    const uint8_t* row, int width, TIEStream& out, int fillOrder, TProgressRec& progress);

// Compression 3, one-dimensional (T4Options 0): EOL and the row, unaligned. End of strip: EOL
// and zero padding.
void CCITTHuffmanPutLineG3(const uint8_t* row, int width, TIEStream& out, int fillOrder,
    TProgressRec& progress, CCITTStripState& state);

// Compression 3, two-dimensional (T4Options 1): the first row of a strip as EOL, tag bit 1 and
// one-dimensional coding; every later row as EOL, tag bit 0 and two-dimensional coding against
// the previous row. End of strip: EOL and zero padding.
void CCITTHuffmanPutLineG32D(const uint8_t* row, int width, TIEStream& out, int fillOrder,
    TProgressRec& progress, CCITTStripState& state);

// Compression 4 (T.6): every row two-dimensionally against the previous one (an all-white row
// before the first row of a strip), no EOL. End of strip: EOFB (two EOLs) and zero padding.
void CCITTHuffmanPutLineG4(const uint8_t* row, int width, TIEStream& out, int fillOrder,
    TProgressRec& progress, CCITTStripState& state);

} // namespace pelmora
