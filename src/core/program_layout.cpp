#include "core/program_layout.h"

#include <system_error>

// Set by the build from the install destinations: the plug-in folder seen from the folder of the
// executables, e.g. "../lib/pelmora".
#ifndef PELMORA_INSTALLED_PLUGIN_FOLDER
#error "PELMORA_INSTALLED_PLUGIN_FOLDER must be defined by the build"
#endif

namespace pelmora::ProgramLayout {

std::filesystem::path executableDirectory()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path installedPluginFolder(const std::filesystem::path& executableDirectory)
{
    return (executableDirectory / PELMORA_INSTALLED_PLUGIN_FOLDER).lexically_normal();
}

std::vector<std::filesystem::path> pluginFolders(const std::filesystem::path& executableDirectory)
{
    return {executableDirectory, installedPluginFolder(executableDirectory)};
}

bool isInstalled(const std::filesystem::path& executableDirectory)
{
    std::error_code ec;
    return std::filesystem::is_directory(installedPluginFolder(executableDirectory), ec);
}

} // namespace pelmora::ProgramLayout
