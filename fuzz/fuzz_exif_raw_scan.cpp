// A RAW-like file: the header scan, then the TIFF read or the CIFF read, as the plug-in host does.
#include "core/ie_stream.h"
#include "metadata/ciff_reader.h"
#include "metadata/exif_search.h"
#include "metadata/exif_standard_buffer.h"
#include "metadata/io_params_vals.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pelmora::TIEMemoryStream stream(data, size);
    pelmora::TIOParamsVals params;
    const int64_t found = pelmora::IESearchEXIFInfo(stream);
    if (found < 0) {
        stream.Seek(0);
        pelmora::IECRWGetCIFFAsExif(stream, params);
    } else {
        stream.Seek(found);
        pelmora::IELoadEXIFFromTIFF(stream, params);
    }
    return 0;
}
