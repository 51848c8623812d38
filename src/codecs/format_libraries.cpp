// The forwarders behind format_libraries.h: the first call loads pelmora_formatlibs.so (and
// with it libheif, libwebp, libimagequant and their codecs) from the program's own folders;
// every call then goes to the library's function through the module's table.
#include "codecs/format_library_functions.h"
#include "core/program_layout.h"

namespace pelmora {

const PFL_Functions& formatLibraries()
{
    return ProgramLayout::moduleTable<PFL_Functions>("pelmora_formatlibs.so", PFL_SYM_TABLE,
        "the WebP, HEIF and AVIF libraries are not available");
}

} // namespace pelmora

#define PFL_FORWARD(ret, name, params, args)                                                       \
    extern "C" ret PFL_##name params                                                               \
    {                                                                                              \
        return pelmora::formatLibraries().name args;                                               \
    }
PELMORA_FORMAT_LIBRARY_FUNCTIONS(PFL_FORWARD)
#undef PFL_FORWARD
