#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// `text` fit for one line of a log: control characters, which file names may hold (a newline
// would split the line and let a name pass for a line of its own), are written as C escapes
// ("\n", "\r", "\t", "\x1b"). Every other byte stays as it is.
std::string LogSafeText(std::string_view text);

} // namespace pelmora
