// libheif, libwebp and libimagequant behind one module, so that the program loads them (and the
// AV1 and HEVC codecs libheif pulls in) only when it first needs one of them: the module hands
// the host a table of the functions it calls (codecs/format_library_functions.h).
#include "codecs/format_library_functions.h"

extern "C" __attribute__((visibility("default"))) const PFL_Functions* PFL_Table(size_t size)
{
#define PFL_ENTRY(ret, name, params, args) &name,
    static const PFL_Functions table {PELMORA_FORMAT_LIBRARY_FUNCTIONS(PFL_ENTRY)};
#undef PFL_ENTRY
    return size == sizeof table ? &table : nullptr;
}
