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

// One property to add to a packet: its key as the toolkit names it ("Xmp.dc.title") and its
// value, one text or the items of an array.
struct XmpPropertyValue {
    enum class Form { Text, LangAlt, Bag, Seq };
    std::string key;
    Form form = Form::Text;
    std::vector<std::string> values;
};

struct XmpToolkitFunctions {
    size_t size;
    std::string (*setUserFields)(const std::string& packet, const XmpUserFields& fields);
    std::string (*mergeExtended)(
        const std::string& packet, const std::vector<std::string>& extensions);
    // Adds each property the packet does not hold yet; those it holds keep their values.
    std::string (*addMissing)(
        const std::string& packet, const std::vector<XmpPropertyValue>& properties);
};

} // namespace pelmora

// The module's entry: `const XmpToolkitFunctions* pelmora_xmp_toolkit_table(size_t size)`.
#define PELMORA_XMP_TOOLKIT_TABLE "pelmora_xmp_toolkit_table"
