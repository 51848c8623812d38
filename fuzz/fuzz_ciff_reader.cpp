// The CIFF heap of a CRW file.
#include "ciff_reader.h"
#include "ie_stream.h"
#include "io_params_vals.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pelmora::TIEMemoryStream stream(data, size);
    pelmora::TIOParamsVals params;
    pelmora::IECRWGetCIFFAsExif(stream, params);
    return 0;
}
