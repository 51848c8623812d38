#pragma once

#include <string>

namespace pelmora {

// Gives `target` the access and modification times of `source`, to the nanosecond. Throws
// PelmoraError(Io) naming the file that could not be read or changed.
void copyFileTimes(const std::string& source, const std::string& target);

} // namespace pelmora
