#pragma once

#include <optional>
#include <string>

namespace pelmora {

// Gives `target` the access and modification times of `source`, to the nanosecond. Throws
// PelmoraError(Io) naming the file that could not be read or changed.
void copyFileTimes(const std::string& source, const std::string& target);

// Whether `source` was modified after `target`, compared as the system keeps the times (seconds
// and nanoseconds), so that dates beyond what a 64-bit count of nanoseconds holds (after 2262)
// compare too. Empty when either file's time cannot be read.
std::optional<bool> modifiedAfter(const std::string& source, const std::string& target);

} // namespace pelmora
