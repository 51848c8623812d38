// The CIFF heap of a CRW file.
#include "core/ie_stream.h"
#include "metadata/ciff_reader.h"
#include "metadata/io_params_vals.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pelmora::TIEMemoryStream stream(data, size);
    pelmora::TIOParamsVals params;
    pelmora::IECRWGetCIFFAsExif(stream, params);
    return 0;
}
