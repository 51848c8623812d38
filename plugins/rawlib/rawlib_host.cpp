/*
 * Wraps the host's optional callbacks so that callers need no null checks: a missing one gives an
 * empty text or does nothing.
 */
#include "rawlib/rawlib_host.h"

#include <vector>

namespace rawlib {

std::string HostCallbacks::parameter(const char* name) const
{
    if (getParameter == nullptr)
        return {};
    char small[128] = {};
    const int32_t length = getParameter(name, small, sizeof(small), context);
    if (length < 0)
        return {};
    // The length excludes the terminator, so 127 still fits here, while 200 is asked for again
    // with 201 bytes.
    if (length < static_cast<int32_t>(sizeof(small)))
        return std::string(small, static_cast<size_t>(length));
    std::vector<char> large(static_cast<size_t>(length) + 1);
    const int32_t again = getParameter(name, large.data(), length + 1, context);
    // A text whose length changed between the two calls counts as absent.
    if (again != length)
        return {};
    return std::string(large.data(), static_cast<size_t>(length));
}

void HostCallbacks::setParameterText(const char* name, const char* value) const
{
    if (setParameter != nullptr)
        setParameter(name, value, context);
}

void HostCallbacks::reportProgress(int percent) const
{
    if (progress != nullptr)
        progress(percent, context);
}

} // namespace rawlib
