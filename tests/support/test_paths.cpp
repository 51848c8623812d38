/*
 * Gives tests their folders, fixture files and shell commands. runCommand hands its text to the
 * shell unchanged, so names and paths placed in a command go through shellQuote first, as
 * haveProgram does.
 */
#include "tests/support/test_paths.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/wait.h>

namespace pelmora::test {

std::optional<std::filesystem::path> sharedDir()
{
    const char* env = std::getenv("PELMORA_SHARED");
    if (env == nullptr || *env == '\0')
        return std::nullopt;
    std::filesystem::path dir(env);
    std::error_code ec;
    // The error_code form turns a file system error into "no folder" instead of an exception.
    if (!std::filesystem::is_directory(dir, ec))
        return std::nullopt;
    return dir;
}

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("pelmora-test-" + std::to_string(rd()));
        std::error_code ec;
        // False for a name that already exists, so a folder left by another run is not taken over.
        if (std::filesystem::create_directory(candidate, ec)) {
            m_path = candidate;
            return;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Errors go to ec, since a destructor must not throw.
    std::filesystem::remove_all(m_path, ec);
}

std::string shellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool haveProgram(const std::string& name)
{
    int status = 0;
    runCommand("command -v " + shellQuote(name) + " >/dev/null 2>&1", &status);
    return status == 0;
}

std::string runCommand(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr)
            *status = -1;
        return output;
    }
    std::array<char, 4096> buffer {};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    int rc = pclose(pipe);
    // A command that ended by a signal has no exit status and gives -1, as does a pipe that could
    // not be opened.
    if (status != nullptr)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

} // namespace pelmora::test
