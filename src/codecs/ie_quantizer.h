#pragma once

#include "core/ie_bitmap.h"

#include <cstdint>
#include <vector>

namespace pelmora {

// Reduces a 24-bit bitmap to at most `colours` (2..256) palette entries for palette and grey
// TIFF output:
// - an image whose pixels are all grey is grey: the palette is the even ramp of `colours`
//   levels from black to white and each pixel maps to its nearest level, so the indexes are
//   themselves grey values (BlackIsZero data);
// - an image with at most `colours` distinct colours keeps exactly those colours;
// - anything else goes through libimagequant (dithered remapping).
// The bitmap must outlive the quantizer.
class TIEQuantizer {
public:
    TIEQuantizer(const TIEBitmap& bitmap, int colours);

    bool IsGrey() const { return m_grey; }
    int ColourCount() const { return m_colours; }
    // The palette, padded with black to ColourCount() entries.
    const std::vector<TRGB>& Palette() const { return m_palette; }
    // The palette index of every pixel of row y.
    void RowIndexes(int y, uint8_t* out) const;

private:
    bool collectExactPalette();
    void quantizeWithLibrary();

    const TIEBitmap& m_bitmap;
    int m_colours;
    bool m_grey = false;
    bool m_exact = false;
    std::vector<TRGB> m_palette;
    std::vector<uint8_t> m_indexes;    // whole image, library path only
    std::vector<uint32_t> m_exactKeys; // sorted colour keys, exact path
};

} // namespace pelmora
