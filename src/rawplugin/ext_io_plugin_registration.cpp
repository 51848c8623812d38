#include "rawplugin/ext_io_plugin_registration.h"

#include "imaging/ie_file_format_registry.h"
#include "rawplugin/ext_io_plugin_library.h"
#include "rawplugin/ext_io_plugin_read.h"

#include <mutex>

namespace pelmora {

namespace {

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

std::filesystem::path IEExecutableDirectory()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

TIEExtPluginRegistration IERegisterExtIOPlugin(const std::string& name)
{
    const auto directory = IEExecutableDirectory();
    if (directory.empty())
        return {false, "the program's own folder is unknown", {}};
    return IERegisterExtIOPluginFrom(directory, name);
}

TIEExtPluginRegistration IERegisterExtIOPluginFrom(
    const std::filesystem::path& directory, const std::string& name)
{
    TIEExtPluginRegistration result;
    if (name.empty() || name.find('/') != std::string::npos) {
        result.message = "a plug-in is named without a folder";
        return result;
    }
    const auto path = std::filesystem::absolute(directory) / (name + ".so");
    auto library = TIEExtPluginLibrary::load(path, result.message);
    if (!library)
        return result;
    result.loaded = true;
    std::lock_guard<std::mutex> guard(gRegisteredLock);
    // The format records live inside the library object, which every read function shares.
    for (const auto& format : library->formats()) {
        const int type = IEAddExtIOPlugin(formatInfo(library, format));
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
    gRegisteredTypes.clear();
}

} // namespace pelmora
