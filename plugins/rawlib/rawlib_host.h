#pragma once

#include "rawplugin/rawlib_abi.h"

#include <cstdint>
#include <string>

namespace rawlib {

// The host's callbacks as handed over by IEX_SetCallBacks. Every access to the file and to the
// host's parameter record goes through here.
struct HostCallbacks {
    IEX_ProgressFunc progress = nullptr;
    IEX_ReadFunc read = nullptr;
    IEX_WriteFunc write = nullptr;
    IEX_SeekFunc seek = nullptr;
    IEX_TellFunc tell = nullptr;
    IEX_SizeFunc size = nullptr;
    IEX_GetParameterFunc getParameter = nullptr;
    IEX_SetParameterFunc setParameter = nullptr;
    void* context = nullptr;

    bool canRead() const { return read != nullptr && seek != nullptr && size != nullptr; }

    // The text of a record field, or "" when the host offers none.
    std::string parameter(const char* name) const;
    void setParameterText(const char* name, const char* value) const;
    void reportProgress(int percent) const;
};

} // namespace rawlib
