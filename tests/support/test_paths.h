#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::test {

// The shared folder (camera corpus, tools) when it exists beside the repository; tests that need
// it call GTEST_SKIP() when this answers nothing.
std::optional<std::filesystem::path> sharedDir();

// A fresh, empty folder for one test, removed when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Writes a file made by a test (a fixture built in code).
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// True when a program is on PATH (exiftool, exiv2, tiffinfo, djpeg ...).
bool haveProgram(const std::string& name);

// Runs a shell command and answers its standard output; `status` receives the exit status.
std::string runCommand(const std::string& command, int* status = nullptr);

// Quotes a path for the shell.
std::string shellQuote(const std::string& text);

} // namespace pelmora::test
