#pragma once

// exiftool's JSON output (-j) as maps of tag -> value text, for tests that ask exiftool what it
// reads in our files.

#include "tests/support/test_paths.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pelmora::test {

// exiftool's flat JSON object (-j on one file) as key -> value text; strings unquoted.
inline std::map<std::string, std::string> parseExiftoolJson(const std::string& json)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(json);
    std::string line;
    while (std::getline(lines, line)) {
        size_t keyStart = line.find('"');
        size_t keyEnd = keyStart == std::string::npos ? keyStart : line.find("\": ", keyStart + 1);
        if (keyEnd == std::string::npos)
            continue;
        std::string value = line.substr(keyEnd + 3);
        if (!value.empty() && value.back() == ',')
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        fields[line.substr(keyStart + 1, keyEnd - keyStart - 1)] = value;
    }
    return fields;
}

// One map per file of exiftool's -j output, in the order of the files.
inline std::vector<std::map<std::string, std::string>> parseExiftoolFiles(const std::string& json)
{
    std::vector<std::map<std::string, std::string>> files;
    std::istringstream lines(json);
    std::string line;
    std::string object;
    while (std::getline(lines, line)) {
        if (line.find("\"SourceFile\"") != std::string::npos
            && object.find("\"SourceFile\"") != std::string::npos) {
            files.push_back(parseExiftoolJson(object));
            object.clear();
        }
        object += line + "\n";
    }
    if (object.find("\"SourceFile\"") != std::string::npos)
        files.push_back(parseExiftoolJson(object));
    return files;
}

// exiftool's validation warnings ("exiftool -validate -warning"), one set per file in the order
// given; at least two files, so that exiftool names each.
template <typename Files> std::vector<std::set<std::string>> exiftoolWarnings(const Files& files)
{
    std::string command = "exiftool -validate -warning -a -s";
    for (const auto& f : files)
        command += " " + shellQuote(std::filesystem::path(f).string());
    std::vector<std::set<std::string>> out;
    std::istringstream lines(runCommand(command + " 2>&1"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("========", 0) == 0)
            out.emplace_back();
        else if (line.rfind("Warning", 0) == 0 && !out.empty())
            out.back().insert(line.substr(line.find(':') + 2));
    }
    return out;
}

} // namespace pelmora::test
