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

// A photographer's decisions as XMP holds them: xmp:Rating (-1 rejected, 0..5 stars) and
// xmp:Label (a colour's name). A missing property reads as `has...` false; writing leaves a
// property alone when its `has...` is false, and removes the label when `label` is empty.
struct XmpDecisionFields {
    bool hasRating = false;
    int rating = 0;
    bool hasLabel = false;
    std::string label;
};

struct XmpToolkitFunctions {
    size_t size;
    std::string (*setUserFields)(const std::string& packet, const XmpUserFields& fields);
    std::string (*mergeExtended)(
        const std::string& packet, const std::vector<std::string>& extensions);
    // Adds each property the packet does not hold yet; those it holds keep their values.
    std::string (*addMissing)(
        const std::string& packet, const std::vector<XmpPropertyValue>& properties);
    // Both answer false, leaving `out` alone, for a packet the parser cannot read.
    bool (*readDecisions)(const std::string& packet, XmpDecisionFields& out);
    bool (*setDecisions)(
        const std::string& packet, const XmpDecisionFields& fields, std::string& out);
    // Splits `packet` for a container whose packets hold at most `mainLimit` bytes: `main` is
    // the packet in compact form; when that is still too long, the largest top-level properties
    // move into `extension` (serialised without a packet wrapper) until `main` fits, and `main`
    // gets xmpNote:HasExtendedXMP with the value `guid`. False, leaving both alone, when the
    // packet cannot be read or `main` cannot be made to fit.
    bool (*splitExtended)(const std::string& packet, size_t mainLimit, const std::string& guid,
        std::string& main, std::string& extension);
};

// The module's table, the module loaded on the first call: reading, and writing without an
// edit, never load it. Throws PelmoraError when the module is missing or of another build.
const XmpToolkitFunctions& XmpToolkit();

} // namespace pelmora

// The module's entry: `const XmpToolkitFunctions* pelmora_xmp_toolkit_table(size_t size)`.
#define PELMORA_XMP_TOOLKIT_TABLE "pelmora_xmp_toolkit_table"
