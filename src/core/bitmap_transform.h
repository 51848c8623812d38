#pragma once

namespace pelmora {

class TIEBitmap;

// Exact quarter turns and mirrors for every pixel layout; the alpha channel, when present,
// moves with the pixels and the palette is kept.

// Turns by quarterTurnsCounterClockwise x 90 degrees (any integer, negative = clockwise).
void RotateQuarter(TIEBitmap& bitmap, int quarterTurnsCounterClockwise);
// Mirrors left to right.
void FlipHorizontal(TIEBitmap& bitmap);
// Mirrors top to bottom.
void FlipVertical(TIEBitmap& bitmap);

} // namespace pelmora
