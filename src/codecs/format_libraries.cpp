// The forwarders behind format_libraries.h: the first call loads pelmora_formatlibs.so (and
// with it libheif, libwebp, libimagequant and their codecs) from the program's own folders;
// every call then goes to the library's function through the module's table.
#include "codecs/format_library_functions.h"
#include "core/pelmora_error.h"
#include "core/program_layout.h"

#include <string>

namespace pelmora {

namespace {

constexpr const char* kModuleName = "pelmora_formatlibs.so";

struct LoadedTable {
    const PFL_Functions* functions = nullptr;
    std::string error; // why the libraries are not available
};

LoadedTable loadTable()
{
    LoadedTable loaded;
    loaded.functions = ProgramLayout::openModuleTable<PFL_Functions>(kModuleName, PFL_SYM_TABLE,
        "the WebP, HEIF and AVIF libraries are not available", loaded.error);
    return loaded;
}

} // namespace

const PFL_Functions& formatLibraries()
{
    static const LoadedTable loaded = loadTable();
    if (loaded.functions == nullptr)
        throw PelmoraError(ErrorCode::Unsupported, loaded.error);
    return *loaded.functions;
}

} // namespace pelmora

#define PFL_FORWARD(ret, name, params, args)                                                       \
    extern "C" ret PFL_##name params                                                               \
    {                                                                                              \
        return pelmora::formatLibraries().name args;                                               \
    }
PELMORA_FORMAT_LIBRARY_FUNCTIONS(PFL_FORWARD)
#undef PFL_FORWARD
