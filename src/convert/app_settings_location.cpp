#include "convert/app_settings_location.h"

#include "convert/app_settings_file.h"
#include "core/program_layout.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace pelmora {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// $HOME, or the password database's entry when a service manager started us without it.
std::string homeFolder()
{
    std::string home = environment("HOME");
    if (home.empty()) {
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    }
    return home;
}

} // namespace

AppSettingsPlace AppSettingsPlace::forThisProcess(const std::filesystem::path& executable)
{
    AppSettingsPlace place;
    place.executable = executable;
    const auto folder = executable.parent_path();
    place.executableFolderWritable = access(folder.c_str(), W_OK) == 0;
    place.installed = ProgramLayout::isInstalled(folder);
    place.configHome = environment("XDG_CONFIG_HOME");
    place.home = homeFolder();
    return place;
}

std::filesystem::path appSettingsPath(const AppSettingsPlace& place)
{
    if (place.executableFolderWritable && !place.installed)
        return AppSettingsFile::besideExecutable(place.executable);
    // A relative value is invalid by the base-directory rules and is ignored, so a stray setting
    // never scatters files around the working directory.
    std::filesystem::path config = place.configHome;
    if (config.empty() || !config.is_absolute()) {
        if (place.home.empty())
            return AppSettingsFile::besideExecutable(place.executable);
        config = std::filesystem::path(place.home) / ".config";
    }
    return config / "pelmora" / "pelmora.ini";
}

} // namespace pelmora
