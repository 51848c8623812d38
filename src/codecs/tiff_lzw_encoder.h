#pragma once

#include <cstdint>

namespace pelmora {

class TIEStream;

// TIFF LZW (compression 5), most significant bit first, one code stream per strip. The shape is
// the record's TIFFLZWCompFunc hook:
//  - row != nullptr, *state == nullptr: starts a strip (Clear code first) and codes the row;
//  - row != nullptr, *state != nullptr: continues the strip, the rows being one input;
//  - row == nullptr: ends the strip (last code, end-of-information, zero padding), frees the
//    state and sets *state to nullptr; with no strip started it does nothing.
// Output goes to `out` in blocks of at most 254 bytes. The dictionary is the 5003-slot hash
// table of the classic compress family, so equal input gives byte-identical strips.
// A block the stream refuses in part ends the strip: the state is freed, *state becomes nullptr
// and PelmoraError(Io) is thrown, so a truncated strip is never taken for a finished one.
void TIFFLZWCompress(const uint8_t* row, int count, TIEStream* out, void** state);

} // namespace pelmora
