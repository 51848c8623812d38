/*
 * Decides from locale settings whether the user reads English, and puts a job's closing lines into
 * English. speaksEnglish gathers language names in order of precedence and judges them by their
 * codes, while englishJobLine compares a line with the BatchJob texts and rebuilds the counts line
 * from the numbers it matched. englishJobLine does not ask for the language itself, so its caller
 * decides when to use it.
 */
#include "cli/english_lines.h"

#include "convert/batch_job.h"

#include <cctype>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>

namespace pelmora::cli {

namespace {

// "ko_KR.UTF-8" -> "ko"; the C locale's names give "".
std::string languageOf(const std::string& name)
{
    std::string code = name.substr(0, name.find_first_of("_-.@"));
    if (code == "C" || code == "POSIX")
        return {};
    for (char& c : code)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

// The English texts of the window's translation of the job's lines.
const char* const kEnglishCompleted = "All files have been converted.";
const char* const kEnglishStopped = "The conversion was stopped by the user.";

std::string englishSummary(const std::smatch& counts)
{
    // Group 1 is the total and group 2 the converted files, hence the swapped order here.
    return counts[2].str() + " of " + counts[1].str() + " files converted, " + counts[3].str()
        + " failed, " + counts[4].str() + " skipped";
}

} // namespace

bool speaksEnglish(
    const char* language, const char* lcAll, const char* lcMessages, const char* lang)
{
    std::vector<std::string> names;
    std::istringstream list(language != nullptr ? language : "");
    for (std::string name; std::getline(list, name, ':');)
        names.push_back(name);
    // The first variable that is set ends the search even when it names the C locale: LC_ALL=C
    // hides LANG=en_US.
    for (const char* locale : {lcAll, lcMessages, lang})
        if (locale != nullptr && *locale != '\0') {
            names.push_back(locale);
            break;
        }
    bool namesAny = false;
    for (const std::string& name : names) {
        const std::string code = languageOf(name);
        // With "fr" alone the loop ends with namesAny true and the answer is English; "fr:ko" goes
        // on to ko and answers false.
        if (code == "ko" || code == "en")
            return code == "en";
        namesAny = namesAny || !code.empty();
    }
    return namesAny;
}

bool environmentSpeaksEnglish()
{
    return speaksEnglish(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
        std::getenv("LANG"));
}

std::string englishJobLine(const std::string& line)
{
    if (line == BatchJob::kCompletedLine)
        return kEnglishCompleted;
    if (line == BatchJob::kStoppedLine)
        return kEnglishStopped;
    // The counts line as the job writes it, its numbers taken back out.
    std::string pattern = BatchJob::kSummaryLineFormat;
    // Groups are numbered by their place in the text, so the marks must stand in ascending order
    // in the format for englishSummary to read the right counts.
    for (const char* mark : {"%1", "%2", "%3", "%4"})
        pattern.replace(pattern.find(mark), 2, "(\\d+)");
    static const std::regex summary(pattern);
    std::smatch match;
    if (std::regex_match(line, match, summary))
        return englishSummary(match);
    return line;
}

} // namespace pelmora::cli
