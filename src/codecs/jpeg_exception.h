#pragma once

#include "core/pelmora_error.h"

#include <string>

namespace pelmora {

// A failure reported by the JPEG compression library. The message is the library's own text
// for the error, every number or name it would have filled in shown as "?", so that the same
// failure always reads the same.
class EIEJpegException : public PelmoraError {
public:
    explicit EIEJpegException(const std::string& message)
        : PelmoraError(ErrorCode::Codec, message)
    {
    }
};

} // namespace pelmora
