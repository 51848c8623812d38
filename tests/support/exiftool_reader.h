#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelmora::test {

// The values exiftool reads from a file for the named tags (as "-Make", "-XMP-dc:Title" or
// "-ICC_Profile:ProfileDescription" would name them), keyed by exiftool's short tag name
// ("Make", "Title", "ProfileDescription"); tags it does not find are absent. `options` go
// before the tags (for example "-n" for numbers as stored).
std::map<std::string, std::string> exiftoolValues(const std::filesystem::path& file,
    const std::vector<std::string>& tags, const std::string& options = "");

// exiftool's warnings and errors about a file under -validate, one line each (empty when it
// has none).
std::set<std::string> exiftoolValidationIssues(const std::filesystem::path& file);

} // namespace pelmora::test
