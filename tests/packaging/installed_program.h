#pragma once

#include "tests/support/test_paths.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::test {

// The build installed with `cmake --install` into a prefix inside a fresh temporary folder.
struct InstalledPrefix {
    InstalledPrefix();
    TempDir dir;
    std::filesystem::path prefix;
    std::string error; // the installer's output when it failed, else empty
};

std::string readFileText(const std::filesystem::path& file);

// Runs the pelmora-cli in `bin` from the file-system root, so nothing of the build tree is at
// hand: its version, and a conversion of a camera RAW and a JPEG made here, judged by djpeg.
void expectCliWorks(const std::filesystem::path& bin);

// Starts the pelmora in `bin` offscreen with `--describe` for a user whose home is `home`, with
// the locale `locale` (LC_ALL) and LANGUAGE `language`; answers what it printed.
std::string runInstalledGui(const std::filesystem::path& bin, const std::filesystem::path& home,
    const std::string& locale, const std::string& language);

// What the bash completion in `script` offers after "pelmora-cli WORDS...", the last word being
// the one under the cursor; one offer a line.
std::string bashComplete(
    const std::filesystem::path& script, const std::vector<std::string>& words);

} // namespace pelmora::test
