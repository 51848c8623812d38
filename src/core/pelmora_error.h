#pragma once

#include <stdexcept>
#include <string>

namespace pelmora {

// What went wrong, coarse enough for a caller to choose how to report it.
enum class ErrorCode {
    InvalidArgument, // a caller passed a value outside the documented range
    TooLarge,        // a size computation would overflow or exceed a limit
    Io,              // the operating system refused a read, write, open or rename
    CorruptData,     // a file's content contradicts its own structure
    Unsupported,     // a well-formed file we cannot handle
    Codec,           // a compression library reported an error
    Aborted,         // the work was stopped through an abort flag
};

// The one exception type of the core. `path` names the file concerned, when there is one.
class PelmoraError : public std::runtime_error {
public:
    PelmoraError(ErrorCode code, const std::string& message, std::string path = {})
        : std::runtime_error(path.empty() ? message : path + ": " + message)
        , m_code(code)
        , m_message(message)
        , m_path(std::move(path))
    {
    }

    ErrorCode code() const noexcept { return m_code; }
    // The reason alone, without the file name prefix that what() carries.
    const std::string& reason() const noexcept { return m_message; }
    const std::string& path() const noexcept { return m_path; }

private:
    ErrorCode m_code;
    std::string m_message;
    std::string m_path;
};

// Throws PelmoraError(code, message) unless the condition holds.
inline void enforce(bool condition, ErrorCode code, const char* message)
{
    if (!condition)
        throw PelmoraError(code, message);
}

inline void enforce(bool condition, ErrorCode code, const std::string& message)
{
    if (!condition)
        throw PelmoraError(code, message);
}

} // namespace pelmora
