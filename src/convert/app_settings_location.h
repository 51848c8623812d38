#pragma once

#include <filesystem>
#include <string>

namespace pelmora {

// What decides where the settings file lives. Gathered from the running process by
// forThisProcess(); tests describe other machines with it.
struct AppSettingsPlace {
    std::filesystem::path executable; // the program's own path
    bool executableFolderWritable = false;
    bool installed = false; // the program sits in an install layout (see ProgramLayout)
    std::string configHome; // $XDG_CONFIG_HOME as set, possibly empty
    std::string home;       // the user's home folder, possibly empty

    static AppSettingsPlace forThisProcess(const std::filesystem::path& executable);
};

// The settings file of the program. A copy run from a folder of its own that it may write to (a
// build tree, an unpacked archive) keeps "<name>.ini" beside its executable, as it always did,
// so it carries its settings with it. An installed program, or one whose folder it may not
// write, keeps each user's settings in that user's configuration folder instead:
// $XDG_CONFIG_HOME/pelmora/pelmora.ini, or ~/.config/pelmora/pelmora.ini when that variable is
// unset or not an absolute path. Without any home folder the file stays beside the executable.
std::filesystem::path appSettingsPath(const AppSettingsPlace& place);

} // namespace pelmora
