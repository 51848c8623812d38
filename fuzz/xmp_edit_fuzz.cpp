// The XMP packet edits: a packet (as a source file brings it) in, the edited packet out. The
// first byte picks the edit; the rest is split at NUL bytes into the packet and either the
// user's fields (copyright, author, title, subject, keywords, comment) or extension packets to
// merge. The edit module's code is built into this program, so that all of it is instrumented.
#include "codecs/xmp_toolkit_module.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" const pelmora::XmpToolkitFunctions* pelmora_xmp_toolkit_table(size_t size);

namespace {

std::vector<std::string> pieces(const uint8_t* data, size_t size)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            out.emplace_back();
        else
            out.back().push_back(static_cast<char>(data[i]));
    }
    return out;
}

std::string piece(const std::vector<std::string>& all, size_t i)
{
    return i < all.size() ? all[i] : std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const pelmora::XmpToolkitFunctions& toolkit
        = *pelmora_xmp_toolkit_table(sizeof(pelmora::XmpToolkitFunctions));
    const std::vector<std::string> all = pieces(data + 1, size - 1);
    if (data[0] & 1) {
        toolkit.mergeExtended(all[0], std::vector<std::string>(all.begin() + 1, all.end()));
    } else {
        const pelmora::XmpUserFields fields {piece(all, 1), piece(all, 2), piece(all, 3),
            piece(all, 4), {piece(all, 5)}, piece(all, 6)};
        toolkit.setUserFields(all[0], fields);
    }
    return 0;
}
