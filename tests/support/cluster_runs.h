#pragma once

// What the tests of the cluster scripts share: where this build's program and the repository's
// contrib/ folder are, reading back what a run wrote, and the list of sources a shard takes.
// Header only: the paths come from the test program's own definitions (PELMORA_BIN_DIR,
// PELMORA_SOURCE_DIR).

#include "tests/support/test_paths.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pelmora::test {

inline std::string clusterCli()
{
    return std::string(PELMORA_BIN_DIR) + "/pelmora-cli";
}

inline std::filesystem::path contribFolder()
{
    return std::filesystem::path(PELMORA_SOURCE_DIR) / "contrib";
}

inline std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The sources as --files-from reads them: each path followed by `separator` ('\n' or '\0').
inline void writeSourceList(const std::filesystem::path& list,
    const std::vector<std::filesystem::path>& sources, char separator)
{
    std::string bytes;
    for (const std::filesystem::path& source : sources)
        bytes += source.string() + separator;
    writeBytes(list, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

} // namespace pelmora::test
