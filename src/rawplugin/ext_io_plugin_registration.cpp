/*
 * Finds a plug-in library, loads it and enters its formats in the file format registry. The
 * registry's read and test functions share ownership of the library, so it stays loaded as long as
 * one of them exists. The assigned type numbers are collected in a list under a mutex, from which
 * IEUnregisterExtIOPlugins later removes them.
 */
#include "rawplugin/ext_io_plugin_registration.h"

#include "core/program_layout.h"
#include "imaging/ie_file_format_registry.h"
#include "rawplugin/ext_io_plugin_library.h"
#include "rawplugin/ext_io_plugin_read.h"

#include <mutex>
#include <system_error>

namespace pelmora {

namespace {

// Guards gRegisteredTypes and is held while the registry is changed. It is not recursive, so
// registry code called under it must not come back into these functions.
std::mutex gRegisteredLock;
std::vector<int> gRegisteredTypes;

TIEFileFormatInfo formatInfo(
    const std::shared_ptr<TIEExtPluginLibrary>& library, const TIEExtPluginFormat& format)
{
    TIEFileFormatInfo info;
    info.FullName = format.description;
    info.Extensions = IEParseExtensionList(format.extensions);
    info.IsPlugin = true;
    if (format.readable()) {
        // Points into the library's format vector, which must not grow or shrink after
        // registration. Capturing `library` beside it keeps that vector alive.
        const TIEExtPluginFormat* f = &format;
        info.ReadFunction = [library, f](TIEStream& stream, TIEBitmap& bitmap,
                                TIOParamsVals& params, TProgressRec& progress, TIEReadWhat what) {
            return IEExtPluginRead(*library, *f, stream, bitmap, params, progress, what);
        };
        info.TryFunction
            = [library, f](TIEStream& stream) { return IEExtPluginTry(*library, *f, stream); };
    }
    return info;
}

} // namespace

TIEExtPluginRegistration IERegisterExtIOPlugin(const std::string& name)
{
    const auto directory = ProgramLayout::executableDirectory();
    if (directory.empty())
        return {false, "the program's own folder is unknown", {}};
    // The first folder that holds the library is the one used; a broken library there is
    // reported rather than passed over for another copy.
    const auto folders = ProgramLayout::pluginFolders(directory);
    for (const auto& folder : folders) {
        // With the error code overload, a folder that cannot be examined counts as not holding the
        // library instead of throwing.
        std::error_code ec;
        if (std::filesystem::exists(folder / (name + ".so"), ec))
            return IERegisterExtIOPluginFrom(folder, name);
    }
    // No folder has the file; trying the first one anyway lets the loader supply the error
    // message.
    return IERegisterExtIOPluginFrom(folders.front(), name);
}

TIEExtPluginRegistration IERegisterExtIOPluginFrom(
    const std::filesystem::path& directory, const std::string& name)
{
    TIEExtPluginRegistration result;
    // A slash could lead out of the given folder, so it is refused before a path is built.
    if (name.empty() || name.find('/') != std::string::npos) {
        result.message = "a plug-in is named without a folder";
        return result;
    }
    const auto path = std::filesystem::absolute(directory) / (name + ".so");
    auto library = TIEExtPluginLibrary::load(path, result.message);
    if (!library)
        return result;
    result.loaded = true;
    // Taken after loading, so a slow load does not block others.
    std::lock_guard<std::mutex> guard(gRegisteredLock);
    // The format records live inside the library object, which every read function shares.
    for (const auto& format : library->formats()) {
        const int type = IEAddExtIOPlugin(formatInfo(library, format));
        // Type 0 means the registry did not take the format. `loaded` stays true even if that
        // happens to all of them.
        if (type != 0) {
            result.fileTypes.push_back(type);
            gRegisteredTypes.push_back(type);
        }
    }
    return result;
}

void IEUnregisterExtIOPlugins()
{
    std::lock_guard<std::mutex> guard(gRegisteredLock);
    for (int type : gRegisteredTypes)
        IEFileFormatRemove(type);
    // Emptying the list makes a second call harmless.
    gRegisteredTypes.clear();
}

} // namespace pelmora
