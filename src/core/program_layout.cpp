#include "core/program_layout.h"

#include <dlfcn.h>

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

void* openModule(const std::string& fileName, std::string& error)
{
    const auto directory = executableDirectory();
    if (directory.empty()) {
        error = "the program's own folder is unknown";
        return nullptr;
    }
    for (const auto& folder : pluginFolders(directory)) {
        // A path with a slash is opened as named; the loader's search path is never consulted.
        const std::string path = (folder / fileName).string();
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        // The loader's message names the file itself when it could not open it.
        const char* said = dlerror();
        const std::string why = said != nullptr ? said : "";
        error += (error.empty() ? "" : "; ") + (why.starts_with(path) ? why : path + ": " + why);
    }
    return nullptr;
}

void* openModuleEntry(const std::string& fileName, const char* symbol,
    const std::string& unavailable, std::string& error)
{
    std::string why;
    void* handle = openModule(fileName, why);
    if (handle == nullptr) {
        error = unavailable + " (" + why + ")";
        return nullptr;
    }
    void* entry = dlsym(handle, symbol);
    if (entry == nullptr)
        error = fileName + " does not belong to this build of the program";
    return entry;
}

bool isInstalled(const std::filesystem::path& executableDirectory)
{
    std::error_code ec;
    return std::filesystem::is_directory(installedPluginFolder(executableDirectory), ec);
}

} // namespace pelmora::ProgramLayout
