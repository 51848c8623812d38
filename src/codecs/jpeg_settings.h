#pragma once

// Internal to the JPEG writer: the library settings a save makes, shared by the one-pass
// compression and by each strip of the parallel one, so that both quantise alike.

#include "metadata/io_params_vals.h"

#include <cstdio>
#include <jpeglib.h>

namespace pelmora {

// Sets image size, colour spaces, defaults, density, DCT method, Huffman optimisation,
// smoothing, quality and the progression script from `params`, in the order that decides which
// header markers the library writes.
void ConfigureJpegCompression(
    jpeg_compress_struct& cinfo, int width, int height, const TIOParamsVals& params);

} // namespace pelmora
