#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pelmora {

// What the fields of an output name template stand for, for one source.
struct OutputNameFields {
    std::string name;   // the source's file name without its extension
    std::string ext;    // the source's extension, without the dot
    size_t seq = 1;     // 1-based position in the run's list of sources
    std::string date;   // YYYY-MM-DD of the shot (EXIF DateTimeOriginal, else the file's date)
    std::string time;   // HHMMSS of the same moment
    std::string camera; // EXIF Model
    std::string lens;   // EXIF LensModel
    std::string iso;    // EXIF ISO speed, as digits
};

// An output name template: text with the fields {name} {ext} {seq} {date} {time} {camera}
// {lens} {iso}; {seq:N} pads the number with zeros to N digits (1..9). The extension of the
// output format is added after the expansion. "{{" and "}}" stand for braces.
class OutputNameTemplate {
public:
    // Why `text` is not a usable template (an unknown field, an unclosed brace, a folder
    // separator, nothing at all), or nothing when it is one.
    static std::optional<std::string> problem(const std::string& text);

    // `text` must be a template problem() accepts; throws PelmoraError(InvalidArgument) if not.
    explicit OutputNameTemplate(std::string text);

    // Whether the expansion needs what only the file's metadata tells (date, time, camera,
    // lens, ISO), so that planning must read it.
    bool needsMetadata() const;

    // The file name: every field's value with the characters that no file system accepts in a
    // name (separators, control characters, : * ? " < > |) replaced by '_'. A name that would
    // be empty, "." or ".." becomes "_".
    std::string expand(const OutputNameFields& fields) const;

private:
    std::string m_text;
};

} // namespace pelmora
