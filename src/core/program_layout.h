#pragma once

#include "core/pelmora_error.h"

#include <cstddef>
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

// The entry `symbol` of the module `fileName`; null with `error` set when the module cannot be
// opened (`unavailable (why)`) or does not have the entry.
void* openModuleEntry(const std::string& fileName, const char* symbol,
    const std::string& unavailable, std::string& error);

// The function table a module built with this program hands over through `symbol`, a function
// that takes the table's size and answers null when its own differs. Null with `error` set when
// the module cannot be opened or does not belong to this build.
template <typename Table>
const Table* openModuleTable(const std::string& fileName, const char* symbol,
    const std::string& unavailable, std::string& error)
{
    void* entry = openModuleEntry(fileName, symbol, unavailable, error);
    if (entry == nullptr)
        return nullptr;
    const Table* table = reinterpret_cast<const Table* (*)(size_t)>(entry)(sizeof(Table));
    if (table == nullptr)
        error = fileName + " does not belong to this build of the program";
    return table;
}

// The table of openModuleTable, opened on the first call and kept for the life of the process
// (each Table type comes from one module): every later call answers the same table, or throws
// the same PelmoraError(Unsupported) with the reason when it could not be had.
template <typename Table>
const Table& moduleTable(const char* fileName, const char* symbol, const char* unavailable)
{
    struct Loaded {
        const Table* table = nullptr;
        std::string error;
    };
    static const Loaded loaded = [&] {
        Loaded l;
        l.table = openModuleTable<Table>(fileName, symbol, unavailable, l.error);
        return l;
    }();
    if (loaded.table == nullptr)
        throw PelmoraError(ErrorCode::Unsupported, loaded.error);
    return *loaded.table;
}

// True when the executable sits in an install layout, i.e. its plug-in folder exists. An
// installed program keeps per-user files (settings) out of its own folder.
bool isInstalled(const std::filesystem::path& executableDirectory);

} // namespace ProgramLayout

} // namespace pelmora
