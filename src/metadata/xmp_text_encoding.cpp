/*
 * Converts an XMP packet stored as UTF-16 or UTF-32 to UTF-8. wideEncoding derives the unit size
 * and byte order from the first four bytes; decoded then reads unit by unit, joins surrogate pairs
 * and appends each character through appendUtf8. One bad unit gives up the whole conversion, so
 * XmpPacketAsUtf8 returns either a complete result or the packet as it came.
 */
#include "metadata/xmp_text_encoding.h"

#include <cstdint>
#include <optional>

namespace pelmora {

namespace {

struct Encoding {
    size_t unit; // 2 or 4 bytes
    bool bigEndian;
};

// Past the end it answers 0xFF, so a missing byte in a short packet cannot pass for one of the
// zero bytes that wideEncoding looks for.
uint8_t byteAt(const std::string& s, size_t i)
{
    return i < s.size() ? static_cast<uint8_t>(s[i]) : 0xFF;
}

// UTF-16 or UTF-32 by the first character: '<' (U+003C) or a byte-order mark (U+FEFF).
std::optional<Encoding> wideEncoding(const std::string& p)
{
    const uint8_t b0 = byteAt(p, 0), b1 = byteAt(p, 1), b2 = byteAt(p, 2), b3 = byteAt(p, 3);
    const bool bom32be = b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF;
    const bool bom32le = b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0;
    // The four-byte tests must come first: in little-endian order, 3C 00 00 00 and FF FE 00 00
    // also match the UTF-16 patterns below.
    if ((b0 == 0 && b1 == 0 && b2 == 0 && b3 == '<') || bom32be)
        return Encoding {4, true};
    if ((b0 == '<' && b1 == 0 && b2 == 0 && b3 == 0) || bom32le)
        return Encoding {4, false};
    if ((b0 == 0 && b1 == '<') || (b0 == 0xFE && b1 == 0xFF))
        return Encoding {2, true};
    if ((b0 == '<' && b1 == 0) || (b0 == 0xFF && b1 == 0xFE))
        return Encoding {2, false};
    return std::nullopt;
}

// Takes the most significant byte first in either order: little-endian 3C 00 reads index at + 1,
// then at, and gives 0x003C. The whole unit must lie inside the packet.
uint32_t unitAt(const std::string& p, size_t at, const Encoding& e)
{
    uint32_t value = 0;
    for (size_t i = 0; i < e.unit; ++i) {
        const size_t byte = e.bigEndian ? at + i : at + e.unit - 1 - i;
        value = (value << 8) | static_cast<uint8_t>(p[byte]);
    }
    return value;
}

// U+20AC takes the three-byte branch and becomes E2 82 AC. Callers pass no surrogates and nothing
// above 0x10FFFF.
void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

std::optional<std::string> decoded(const std::string& p, const Encoding& e)
{
    // A whole number of units keeps every unitAt call in the loop inside the packet.
    if (p.size() % e.unit != 0)
        return std::nullopt;
    std::string out;
    out.reserve(p.size() / e.unit);
    for (size_t at = 0; at < p.size(); at += e.unit) {
        uint32_t c = unitAt(p, at, e);
        if (e.unit == 2 && c >= 0xD800 && c <= 0xDBFF) {
            if (at + 2 >= p.size())
                return std::nullopt;
            const uint32_t low = unitAt(p, at + 2, e);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of 2 below then skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        } else if (isSurrogate(c) || c > 0x10FFFF) {
            // Catches a low surrogate with no high one before it, and any surrogate in UTF-32,
            // where pairs have no place.
            return std::nullopt;
        }
        appendUtf8(out, c);
    }
    return out;
}

} // namespace

std::string XmpPacketAsUtf8(const std::string& packet)
{
    const std::optional<Encoding> encoding = wideEncoding(packet);
    if (!encoding)
        return packet;
    return decoded(packet, *encoding).value_or(packet);
}

} // namespace pelmora
