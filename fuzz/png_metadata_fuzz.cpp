// A PNG file's metadata chunks: every input is walked as a PNG file, its text chunks inflated
// and decoded, and what is found put into a record as a conversion would (EXIF block, XMP
// packet in UTF-8).
#include "imaging/embedded_metadata.h"
#include "metadata/io_params_vals.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    const pelmora::TIEEmbeddedMetadata metadata = pelmora::IEReadPngMetadata(file);
    pelmora::TIOParamsVals params;
    pelmora::IEApplyEmbeddedMetadata(metadata, params);
    return 0;
}
