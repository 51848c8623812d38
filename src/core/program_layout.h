#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelmora {

// Where the program's own files sit, relative to its executable. A build tree or an unpacked
// copy keeps the plug-in in the executable's own folder; an installed program (`cmake --install`,
// the Debian package) keeps it in PREFIX/lib/pelmora beside PREFIX/bin. That relation is fixed
// when the program is built, so an installed tree still works after it is moved as a whole, and
// nothing is ever looked up from the working directory or the loader's search path.
namespace ProgramLayout {

// The folder of the running executable (from /proc/self/exe); empty when it is unknown.
std::filesystem::path executableDirectory();

// The install layout's plug-in folder for an executable in `executableDirectory`.
std::filesystem::path installedPluginFolder(const std::filesystem::path& executableDirectory);

// The folders a plug-in is looked for in, in this order: the executable's own, then the
// install layout's.
std::vector<std::filesystem::path> pluginFolders(const std::filesystem::path& executableDirectory);

// Loads the program's module `fileName` from the first of the plug-in folders that holds it
// (dlopen, RTLD_NOW | RTLD_LOCAL); null when none does, with `error` saying for each folder why.
void* openModule(const std::string& fileName, std::string& error);

// True when the executable sits in an install layout, i.e. its plug-in folder exists. An
// installed program keeps per-user files (settings) out of its own folder.
bool isInstalled(const std::filesystem::path& executableDirectory);

} // namespace ProgramLayout

} // namespace pelmora
