/*
 * Runs exiftool as a shell command and turns its printed lines into a map of values or a set of
 * validation messages; 2>&1 merges in what it prints as errors.
 */
#include "tests/support/exiftool_reader.h"

#include "tests/support/test_paths.h"

#include <set>
#include <sstream>

namespace pelmora::test {

std::map<std::string, std::string> exiftoolValues(const std::filesystem::path& file,
    const std::vector<std::string>& tags, const std::string& options)
{
    std::string command = "exiftool -S -a " + options;
    for (const std::string& tag : tags)
        command += " " + shellQuote("-" + tag);
    const std::string out = runCommand(command + " " + shellQuote(file.string()) + " 2>&1");
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // The first ": " splits the line, so a value may hold another. With -a a tag can come up
        // repeatedly, and emplace keeps its first value.
        const size_t colon = line.find(": ");
        if (colon != std::string::npos)
            values.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    return values;
}

std::set<std::string> exiftoolValidationIssues(const std::filesystem::path& file)
{
    const std::string out = runCommand(
        "exiftool -S -a -validate -Warning -Error " + shellQuote(file.string()) + " 2>&1");
    // Being a set, it holds a repeated message once.
    std::set<std::string> issues;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with("Warning: ") || line.starts_with("Error: "))
            issues.insert(line);
    return issues;
}

} // namespace pelmora::test
