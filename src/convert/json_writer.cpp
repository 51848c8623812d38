/*
 * Builds JSON text by appending to strings. A text value is checked as a whole for valid UTF-8,
 * then escaped byte by byte and joined to the object's body as a member. finish() puts the braces
 * around that body without changing it, so an object with no members is still valid JSON.
 */
#include "convert/json_writer.h"

#include <cstdint>
#include <cstdio>

namespace pelmora {

namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0.
size_t utf8SequenceLength(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // The whole sequence must lie inside the text before its continuation bytes are read.
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point for each length, indexed by n, to reject overlong forms: C0 AF decodes
    // to 0x2F, below the 0x80 that two bytes must reach.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

bool validUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8SequenceLength(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

void appendEscapedAscii(std::string& out, unsigned char c)
{
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
    } else {
        out += static_cast<char>(c);
    }
}

} // namespace

std::string jsonString(std::string_view bytes)
{
    // One invalid byte anywhere changes the reading of the whole text: a lone E9 makes it invalid
    // and is written as C3 A9.
    const bool utf8 = validUtf8(bytes);
    std::string out = "\"";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            appendEscapedAscii(out, c);
        } else if (utf8) {
            out += ch;
        } else {
            // U+0080..U+00FF as two UTF-8 bytes.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out + "\"";
}

void JsonObjectWriter::addRaw(std::string_view key, const std::string& json)
{
    // The separator goes in front of a member, so no comma is left after the last one.
    m_body += m_body.empty() ? "\n  " : ",\n  ";
    m_body += jsonString(key) + ": " + json;
}

void JsonObjectWriter::addText(std::string_view key, std::string_view bytes)
{
    addRaw(key, jsonString(bytes));
}

void JsonObjectWriter::addNumbers(std::string_view key, const std::vector<double>& values)
{
    std::string json = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        char buf[40];
        // Fifteen significant digits write 0.1 as 0.1, where seventeen would show
        // 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.15g", values[i]);
        json += (i == 0 ? "" : ", ") + std::string(buf);
    }
    addRaw(key, json + "]");
}

std::string JsonObjectWriter::finish() const
{
    return "{" + m_body + "\n}\n";
}

} // namespace pelmora
