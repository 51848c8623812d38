/*
 * Fetches the XMP toolkit's function table from its module, naming the entry point and the failure
 * text.
 */
#include "codecs/xmp_toolkit_module.h"

#include "core/program_layout.h"

namespace pelmora {

const XmpToolkitFunctions& XmpToolkit()
{
    return ProgramLayout::moduleTable<XmpToolkitFunctions>(
        "pelmora_xmp.so", PELMORA_XMP_TOOLKIT_TABLE, "the XMP toolkit is not available");
}

} // namespace pelmora
