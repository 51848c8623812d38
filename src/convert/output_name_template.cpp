/*
 * Parses a name template into pieces and joins their values for one source into a file name. The
 * constructor runs the same parser as the later calls and throws when it gives a reason, so the
 * text held is known to parse, and needsMetadata() and expand() can ignore the reason. The pieces
 * are not kept: each call parses the text again. Values are joined first and cleaned as one string
 * afterwards.
 */
#include "convert/output_name_template.h"

#include "core/pelmora_error.h"

#include <array>
#include <charconv>
#include <functional>
#include <vector>

namespace pelmora {

namespace {

using FieldValue = std::function<std::string(const OutputNameFields&)>;

struct Field {
    const char* key;
    bool metadata;
    FieldValue value;
};

// Pieces hold pointers into this table, which lives as long as the program. {seq} is missing here
// because it takes a width and is handled in parseField(). A field added here must also be named
// in the "unknown field" message there.
const std::array<Field, 7> kFields = {{
    {"name", false, [](const OutputNameFields& f) { return f.name; }},
    {"ext", false, [](const OutputNameFields& f) { return f.ext; }},
    {"date", true, [](const OutputNameFields& f) { return f.date; }},
    {"time", true, [](const OutputNameFields& f) { return f.time; }},
    {"camera", true, [](const OutputNameFields& f) { return f.camera; }},
    {"lens", true, [](const OutputNameFields& f) { return f.lens; }},
    {"iso", true, [](const OutputNameFields& f) { return f.iso; }},
}};

bool illegalInName(char c)
{
    static const std::string kIllegal = "/\\:*?\"<>|";
    // The cast keeps UTF-8 bytes, negative where char is signed, from counting as control
    // characters.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f
        || kIllegal.find(c) != std::string::npos;
}

std::string legalName(std::string text)
{
    for (char& c : text)
        if (illegalInName(c))
            c = '_';
    return text;
}

// One piece of a template: literal text, or a field with its zero-padding width.
struct Piece {
    std::string literal;
    const Field* field = nullptr;
    bool seq = false;
    int width = 0;
};

std::optional<Piece> parseField(const std::string& body, std::string& problem)
{
    Piece piece;
    if (body == "seq" || body.starts_with("seq:")) {
        piece.seq = true;
        if (body.size() > 3) {
            // Plain "seq" leaves the width at 0, which pads nothing. "seq:" has an empty digit
            // string, which from_chars reports as an error.
            const std::string digits = body.substr(4);
            auto [end, ec]
                = std::from_chars(digits.data(), digits.data() + digits.size(), piece.width);
            // from_chars stops at the first character that is no digit, so the check of `end` is
            // what refuses "4x"; "-3" and "12" are read whole and fail the range.
            if (ec != std::errc() || end != digits.data() + digits.size() || piece.width < 1
                || piece.width > 9) {
                problem = "{" + body + "} needs a width from 1 to 9, as in {seq:4}";
                return std::nullopt;
            }
        }
        return piece;
    }
    for (const Field& field : kFields)
        if (body == field.key) {
            piece.field = &field;
            return piece;
        }
    problem = "unknown field {" + body
        + "}; the fields are {name} {ext} {seq} {seq:N} {date} {time} {camera} {lens} {iso}";
    return std::nullopt;
}

// The pieces of `text`, or the reason it is not a template.
std::vector<Piece> parse(const std::string& text, std::string& problem)
{
    std::vector<Piece> pieces;
    std::string literal;
    // Empty runs of text make no piece, so an empty list at the end means an empty template.
    auto flush = [&] {
        if (!literal.empty())
            pieces.push_back({literal});
        literal.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Doubled braces are tested before single ones, so "{{name}}" gives the literal text
        // "{name}" and no field.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            literal += c;
            ++i;
        } else if (c == '}') {
            problem = "a '}' without its '{'";
            return {};
        } else if (c == '{') {
            // A field ends at the first '}': in "{seq:3}}}" the field is "seq:3" and the two
            // braces left over give one literal '}'.
            const size_t close = text.find('}', i);
            if (close == std::string::npos) {
                problem = "a '{' without its '}'";
                return {};
            }
            const auto piece = parseField(text.substr(i + 1, close - i - 1), problem);
            if (!piece)
                return {};
            flush();
            pieces.push_back(*piece);
            i = close;
        } else if (c == '/' || c == '\\') {
            problem = "a name template makes file names, not folders: no '/' or '\\'";
            return {};
        } else {
            literal += c;
        }
    }
    flush();
    if (pieces.empty())
        problem = "the name template is empty";
    return pieces;
}

std::string padded(size_t number, int width)
{
    // The width is a minimum: 7 with width 3 gives "007", while 12345 with width 4 stays "12345".
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return digits;
}

} // namespace

std::optional<std::string> OutputNameTemplate::problem(const std::string& text)
{
    std::string reason;
    parse(text, reason);
    if (reason.empty())
        return std::nullopt;
    return reason;
}

OutputNameTemplate::OutputNameTemplate(std::string text)
    : m_text(std::move(text))
{
    if (auto reason = problem(m_text))
        throw PelmoraError(
            ErrorCode::InvalidArgument, "name template '" + m_text + "': " + *reason);
}

bool OutputNameTemplate::needsMetadata() const
{
    std::string reason;
    for (const Piece& piece : parse(m_text, reason))
        if (piece.field != nullptr && piece.field->metadata)
            return true;
    return false;
}

std::string OutputNameTemplate::expand(const OutputNameFields& fields) const
{
    std::string reason;
    std::string name;
    for (const Piece& piece : parse(m_text, reason)) {
        if (piece.seq)
            name += padded(fields.seq, piece.width);
        else if (piece.field != nullptr)
            name += piece.field->value(fields);
        else
            name += piece.literal;
    }
    // Cleaning comes after the joining because field values can hold separators too: a lens
    // "24-70mm f/2.8" becomes "24-70mm f_2.8" and makes no folder.
    name = legalName(std::move(name));
    return name.empty() || name == "." || name == ".." ? std::string("_") : name;
}

} // namespace pelmora
