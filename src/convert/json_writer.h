#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// A JSON string literal for 8-bit text: bytes that form valid UTF-8 are kept as that text,
// otherwise every byte stands for the character U+0000..U+00FF of the same value.
std::string jsonString(std::string_view bytes);

// Builds one JSON object, one member per line, members in the order added.
class JsonObjectWriter {
public:
    void addText(std::string_view key, std::string_view bytes);
    void addNumbers(std::string_view key, const std::vector<double>& values);
    std::string finish() const;

private:
    void addRaw(std::string_view key, const std::string& json);
    std::string m_body;
};

} // namespace pelmora
