#pragma once

// What the XMP toolkit's module (pelmora_xmp.so) hands over: libexiv2 and its XML parser are
// linked there only, so that a program which never edits a packet never loads them. The module
// is built with the program, so the table may speak C++; its size says it belongs to this build.

#include <cstddef>
#include <string>
#include <vector>

namespace pelmora {

// The user's fields as the packet takes them; empty ones change nothing.
struct XmpUserFields {
    std::string copyright;
    std::string author;
    std::string title;
    std::string subject;
    std::vector<std::string> keywords;
    std::string comment;
};

struct XmpToolkitFunctions {
    size_t size;
    std::string (*setUserFields)(const std::string& packet, const XmpUserFields& fields);
    std::string (*mergeExtended)(
        const std::string& packet, const std::vector<std::string>& extensions);
};

} // namespace pelmora

// The module's entry: `const XmpToolkitFunctions* pelmora_xmp_toolkit_table(size_t size)`.
#define PELMORA_XMP_TOOLKIT_TABLE "pelmora_xmp_toolkit_table"
