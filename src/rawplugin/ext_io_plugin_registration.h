#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelmora {

// What a registration did: the file types given to the plug-in's formats, or why none was.
struct TIEExtPluginRegistration {
    bool loaded = false;
    std::string message; // why the plug-in is not used; empty when it is
    std::vector<int> fileTypes;
};

// Loads the plug-in library `name` + ".so" from the program's own plug-in folders (the
// executable's folder, then the install layout's; see ProgramLayout: a library of that name
// elsewhere on the system is never picked up) and registers each of its readable formats with
// the format registry, as plug-in file types. A missing or unusable library registers nothing
// and leaves every other format working.
TIEExtPluginRegistration IERegisterExtIOPlugin(const std::string& name = "rawlib");

// The same from an explicit folder (tests, tools).
TIEExtPluginRegistration IERegisterExtIOPluginFrom(
    const std::filesystem::path& directory, const std::string& name);

// Removes every format registered by the functions above and releases the libraries (a read
// still under way keeps its library until it ends). For the end of the program.
void IEUnregisterExtIOPlugins();

} // namespace pelmora
