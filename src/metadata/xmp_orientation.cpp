/*
 * Reads and rewrites the TIFF orientation in an XMP packet by text search, without parsing the
 * XML. Both public functions first collect the prefixes bound to the TIFF schema, then look under
 * each prefix for the double-quoted, single-quoted and element forms. XmpOrientation stops at the
 * first value that is not empty, while XmpWithOrientation rewrites the matches of all three forms.
 */
#include "metadata/xmp_orientation.h"

#include <utility>
#include <vector>

namespace pelmora {

namespace {

constexpr char kTiffSchema[] = "http://ns.adobe.com/tiff/1.0/";

// The colon is left out on purpose: the backward walk over a prefix has to stop at the colon of
// "xmlns:".
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
        || c == '-' || c == '.';
}

// Prefixes declared as xmlns:P="http://ns.adobe.com/tiff/1.0/" (either quote).
std::vector<std::string> tiffPrefixes(const std::string& xmp)
{
    std::vector<std::string> prefixes;
    const std::string uri = kTiffSchema;
    for (size_t at = xmp.find(uri); at != std::string::npos; at = xmp.find(uri, at + 1)) {
        if (at < 2 || (xmp[at - 1] != '"' && xmp[at - 1] != '\''))
            continue;
        // Walks backwards from the opening quote over blanks, '=' and blanks again to the end of
        // the declared name. `end` is exclusive throughout, so xmp[end - 1] is the character under
        // test.
        size_t end = at - 1;
        while (end > 0 && (xmp[end - 1] == ' ' || xmp[end - 1] == '\t'))
            --end;
        if (end == 0 || xmp[end - 1] != '=')
            continue;
        --end;
        while (end > 0 && (xmp[end - 1] == ' ' || xmp[end - 1] == '\t'))
            --end;
        size_t begin = end;
        while (begin > 0 && isNameChar(xmp[begin - 1]))
            --begin;
        // `begin >= 6` keeps the subtraction from wrapping. A default declaration, xmlns="...",
        // has no prefix and is dropped here. A prefix declared twice is listed twice, which merely
        // repeats the same search.
        if (begin >= 6 && xmp.compare(begin - 6, 6, "xmlns:") == 0 && begin < end)
            prefixes.push_back(xmp.substr(begin, end - begin));
    }
    return prefixes;
}

// Replaces the text between `open` positions and the next `close` character(s).
void replaceValues(std::string& xmp, const std::string& opening, const std::string& closing,
    const std::string& value)
{
    for (size_t at = xmp.find(opening); at != std::string::npos; at = xmp.find(opening, at + 1)) {
        // With the prefix "tiff", the attribute opening is also found inside
        // "mytiff:Orientation=", which may belong to another schema.
        if (at > 0 && isNameChar(xmp[at - 1]))
            continue; // a longer name that merely ends like ours
        const size_t start = at + opening.size();
        const size_t end = xmp.find(closing, start);
        if (end == std::string::npos)
            return;
        // The replacement may change the packet's length, but it lies after `at`, so the search
        // can go on from at + 1.
        xmp.replace(start, end - start, value);
    }
}

// The first value of `opening`...`closing` that is a whole name match, or an empty text.
std::string firstValue(
    const std::string& xmp, const std::string& opening, const std::string& closing)
{
    for (size_t at = xmp.find(opening); at != std::string::npos; at = xmp.find(opening, at + 1)) {
        if (at > 0 && isNameChar(xmp[at - 1]))
            continue;
        const size_t start = at + opening.size();
        const size_t end = xmp.find(closing, start);
        if (end == std::string::npos)
            return {};
        return xmp.substr(start, end - start);
    }
    return {};
}

// Accepts a single digit 1..8 with blanks around it: " 6\n" gives 6, while "9", "06" and blank
// text give 0.
int orientationValue(std::string text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return 0;
    text = text.substr(first, last - first + 1);
    return text.size() == 1 && text[0] >= '1' && text[0] <= '8' ? text[0] - '0' : 0;
}

} // namespace

int XmpOrientation(const std::string& xmp)
{
    for (const std::string& prefix : tiffPrefixes(xmp)) {
        const std::string name = prefix + ":Orientation";
        for (const auto& [opening, closing] :
            {std::pair {name + "=\"", std::string("\"")}, std::pair {name + "='", std::string("'")},
                std::pair {"<" + name + ">", std::string("<")}}) {
            const std::string text = firstValue(xmp, opening, closing);
            // An empty value lets the next form or prefix have its turn, but the first text found
            // settles the answer: "9" gives 0 even if a valid value follows.
            if (!text.empty())
                return orientationValue(text);
        }
    }
    return 0;
}

std::string XmpWithOrientation(const std::string& xmp, int orientation)
{
    std::string result = xmp;
    const std::string value = std::to_string(orientation);
    // Prefixes come from the untouched input, while the edits build up in `result`. The value is
    // written as given, with no range check.
    for (const std::string& prefix : tiffPrefixes(xmp)) {
        const std::string name = prefix + ":Orientation";
        replaceValues(result, name + "=\"", "\"", value);
        replaceValues(result, name + "='", "'", value);
        replaceValues(result, "<" + name + ">", "<", value);
    }
    return result;
}

} // namespace pelmora
