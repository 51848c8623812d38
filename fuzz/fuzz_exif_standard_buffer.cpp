// The EXIF block of a JPEG APP1 segment: the input is the TIFF structure behind "Exif\0\0".
#include "metadata/exif_standard_buffer.h"
#include "metadata/io_params_vals.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), data, data + size);
    pelmora::TIOParamsVals params;
    pelmora::LoadEXIFFromStandardBuffer(block.data(), block.size(), params);
    return 0;
}
