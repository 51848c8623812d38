/*
 * Loads a plug-in from a shared library and records which formats it offers.
 * TIEExtPluginLibrary::load checks the path, opens the module, resolves the entry points and then
 * has describeFormats question the plug-in through a handle for each format index. That order
 * matters, since infoInt and infoText call the resolved GetInfo pointer. A failure at any stage
 * returns null with the reason in `error`.
 */
#include "rawplugin/ext_io_plugin_library.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace pelmora {

namespace {

// Upper bound in bytes for a text copied from the plug-in, which therefore need not end in a zero
// within that length.
constexpr size_t kMaxInfoText = 80;
// A plug-in claiming more formats than this is not believed.
constexpr int kMaxFormats = 64;

// The cast gives the symbol the type of the member it is stored in; dlsym checks just the name, so
// a plug-in with another signature still resolves.
template <typename F> bool resolve(void* module, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(module, name));
    return out != nullptr;
}

} // namespace

std::shared_ptr<TIEExtPluginLibrary> TIEExtPluginLibrary::load(
    const std::filesystem::path& absolutePath, std::string& error)
{
    if (!absolutePath.is_absolute()) {
        error = "a plug-in is only loaded by its absolute path";
        return nullptr;
    }
    // With an error code the check does not throw on a file system error; such a path is reported
    // as having no plug-in.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(absolutePath, ec)) {
        error = "no plug-in at " + absolutePath.string();
        return nullptr;
    }
    // A path with a slash is opened as named; the loader's search path is never consulted.
    void* module = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // Fetched once and kept, because dlerror clears the message it returns and a second call
        // could answer null.
        const char* why = dlerror();
        error = "cannot load " + absolutePath.string() + ": " + (why != nullptr ? why : "");
        return nullptr;
    }
    std::shared_ptr<TIEExtPluginLibrary> library(new TIEExtPluginLibrary);
    // From here the object owns the module, so each early return below also closes it.
    library->m_module = module;
    library->m_path = absolutePath;
    auto& l = *library;
    // The chain stops at the first missing symbol, leaving later pointers unresolved; the object
    // is then discarded.
    const bool complete = resolve(module, IEX_SYM_EXECUTEREAD, l.ExecuteRead)
        && resolve(module, IEX_SYM_EXECUTEWRITE, l.ExecuteWrite)
        && resolve(module, IEX_SYM_EXECUTETRY, l.ExecuteTry)
        && resolve(module, IEX_SYM_ADDPARAMETER, l.AddParameter)
        && resolve(module, IEX_SYM_SETCALLBACKS, l.SetCallBacks)
        && resolve(module, IEX_SYM_INITIALIZE, l.Initialize)
        && resolve(module, IEX_SYM_FINALIZE, l.Finalize)
        && resolve(module, IEX_SYM_GETINFO, l.GetInfo)
        && resolve(module, IEX_SYM_SETINFO, l.SetInfo);
    if (!complete) {
        error = absolutePath.string() + " lacks one of the plug-in entry points";
        return nullptr; // the destructor unloads it
    }
    if (!library->describeFormats(error))
        return nullptr;
    return library;
}

// After dlclose the entry point pointers no longer lead to loaded code, so whoever calls them must
// keep the shared pointer alive.
TIEExtPluginLibrary::~TIEExtPluginLibrary()
{
    if (m_module != nullptr)
        dlclose(m_module);
}

int TIEExtPluginLibrary::infoInt(IEX_HANDLE handle, int code, int fallback) const
{
    const void* value = GetInfo(handle, code);
    if (value == nullptr)
        return fallback;
    int32_t v = 0;
    // Copies four bytes so that the plug-in's pointer need not be aligned; it must still point to
    // at least that many.
    std::memcpy(&v, value, sizeof(v));
    return v;
}

std::string TIEExtPluginLibrary::infoText(IEX_HANDLE handle, int code, size_t maxLength) const
{
    const auto* text = static_cast<const char*>(GetInfo(handle, code));
    if (text == nullptr)
        return {};
    return std::string(text, strnlen(text, maxLength));
}

bool TIEExtPluginLibrary::describeFormats(std::string& error)
{
    int count = 0;
    {
        // The inner block ends this probing handle before the loop below opens its own, including
        // another for index 0.
        TIEExtPluginHandle first(*this, 0);
        if (!first) {
            error = m_path.string() + " offers no format";
            return false;
        }
        // A plug-in that gives no count is taken to have one format. A zero or negative count
        // skips the loop and ends in the "offers no format" error.
        count = std::min(infoInt(first.get(), IEX_INFO_FORMATCOUNT, 1), kMaxFormats);
    }
    for (int k = 0; k < count; ++k) {
        TIEExtPluginHandle handle(*this, k);
        // A refused index is skipped, so a position in m_formats can differ from format.index: if
        // 1 of 0..2 is refused, the two entries carry 0 and 2.
        if (!handle)
            continue;
        TIEExtPluginFormat format;
        format.index = k;
        format.description = infoText(handle.get(), IEX_INFO_DESCRIPTION, kMaxInfoText);
        format.extensions = infoText(handle.get(), IEX_INFO_EXTENSIONS, kMaxInfoText);
        format.flags = infoInt(handle.get(), IEX_INFO_FLAGS, 0);
        format.hostReadsMetadata = infoInt(handle.get(), IEX_INFO_HOSTREADSMETA, 0) != 0;
        m_formats.push_back(std::move(format));
    }
    if (m_formats.empty()) {
        error = m_path.string() + " offers no format";
        return false;
    }
    return true;
}

} // namespace pelmora
