#pragma once

#include "codecs/tiff_image_plan.h"

#include <cstddef>
#include <cstdint>

namespace pelmora {

// Bytes of one prepared row of the plan's working bitmap.
size_t TIFFPreparedRowBytes(const TIFFImagePlan& plan);

// Samples per pixel of the prepared rows (1, 3 or 4).
int TIFFSamplesPerPixel(const TIFFImagePlan& plan);

// Prepares row y of the plan's working bitmap into `out` (TIFFPreparedRowBytes bytes): the
// sample bytes a TIFF reader expects for the plan's photometric, bits and predictor.
void PrepareTIFFRow(const TIFFImagePlan& plan, int y, uint8_t* out);

} // namespace pelmora
