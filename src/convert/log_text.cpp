/*
 * Copies text into a new string, replacing control bytes with visible escapes on the way.
 */
#include "convert/log_text.h"

namespace pelmora {

std::string LogSafeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would fail the
        // comparison with 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
            continue;
        }
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            static constexpr char kDigits[] = "0123456789abcdef";
            out += "\\x";
            // High half first: 0x1b gives 1, then b.
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
        }
    }
    return out;
}

} // namespace pelmora
