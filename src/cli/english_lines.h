#pragma once

#include <string>

namespace pelmora::cli {

// Whether the user's locale speaks English as the window understands it: the languages of
// LANGUAGE (a ':' list), then the first of LC_ALL, LC_MESSAGES and LANG that is set; the first
// of them that is Korean or English wins, any other named language means English, and none
// (the C locale) Korean. Null arguments count as unset.
bool speaksEnglish(
    const char* language, const char* lcAll, const char* lcMessages, const char* lang);
// The same for this process's environment.
bool environmentSpeaksEnglish();

// The batch job's closing lines (completed, stopped, the counts of a run that did not convert
// every file) in English, as the window shows them in English; any other line as it is.
std::string englishJobLine(const std::string& line);

} // namespace pelmora::cli
