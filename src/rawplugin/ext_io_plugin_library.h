#pragma once

#include "rawplugin/rawlib_abi.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelmora {

// One format offered by a plug-in library, as it described itself at registration.
struct TIEExtPluginFormat {
    int index = 0;           // the plug-in's format index
    std::string description; // at most 80 characters
    std::string extensions;  // at most 80 characters, ";"-separated
    int flags = 0;
    bool hostReadsMetadata = false;
    // Serialises the plug-in's calls for this format unless it declared IEX_FLAG_NOLOCKING.
    std::unique_ptr<std::mutex> lock = std::make_unique<std::mutex>();

    bool readable() const { return (flags & IEX_FLAG_READABLE) != 0; }
    bool needsLock() const { return (flags & IEX_FLAG_NOLOCKING) == 0; }
};

// A loaded plug-in library and its nine entry points. The library stays loaded while any
// shared owner remains: the registry's read functions keep one, so a read under way survives
// an unregistration.
class TIEExtPluginLibrary {
public:
    // Loads the library at an absolute path (never through the system's search) and checks the
    // nine exports. Answers null and sets `error` when the file is absent, does not load, or
    // lacks an export (it is then unloaded again).
    static std::shared_ptr<TIEExtPluginLibrary> load(
        const std::filesystem::path& absolutePath, std::string& error);

    ~TIEExtPluginLibrary();
    TIEExtPluginLibrary(const TIEExtPluginLibrary&) = delete;
    TIEExtPluginLibrary& operator=(const TIEExtPluginLibrary&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::vector<TIEExtPluginFormat>& formats() { return m_formats; }

    IEX_ExecuteReadFunc ExecuteRead = nullptr;
    IEX_ExecuteWriteFunc ExecuteWrite = nullptr;
    IEX_ExecuteTryFunc ExecuteTry = nullptr;
    IEX_AddParameterFunc AddParameter = nullptr;
    IEX_SetCallBacksFunc SetCallBacks = nullptr;
    IEX_InitializeFunc Initialize = nullptr;
    IEX_FinalizeFunc Finalize = nullptr;
    IEX_GetInfoFunc GetInfo = nullptr;
    IEX_SetInfoFunc SetInfo = nullptr;

    // Integer and text answers of IEX_GetInfo; `fallback` when the plug-in answers null.
    int infoInt(IEX_HANDLE handle, int code, int fallback) const;
    std::string infoText(IEX_HANDLE handle, int code, size_t maxLength) const;

private:
    TIEExtPluginLibrary() = default;
    bool describeFormats(std::string& error);

    void* m_module = nullptr;
    std::filesystem::path m_path;
    std::vector<TIEExtPluginFormat> m_formats;
};

// A plug-in handle for one call sequence: Initialize on construction, Finalize on destruction.
class TIEExtPluginHandle {
public:
    TIEExtPluginHandle(const TIEExtPluginLibrary& library, int formatIndex)
        : m_library(library)
        , m_handle(library.Initialize(formatIndex))
    {
    }
    ~TIEExtPluginHandle()
    {
        if (m_handle != nullptr)
            m_library.Finalize(m_handle);
    }
    TIEExtPluginHandle(const TIEExtPluginHandle&) = delete;
    TIEExtPluginHandle& operator=(const TIEExtPluginHandle&) = delete;

    IEX_HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    const TIEExtPluginLibrary& m_library;
    IEX_HANDLE m_handle;
};

} // namespace pelmora
