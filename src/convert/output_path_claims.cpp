/*
 * Decides whether an output path is free by reducing it to a key and looking that up among the
 * source, reserved and claimed keys; sources are matched by device and inode as well. claim()
 * tries the desired path, then numbered ones, and records the path it returns, so each answer
 * depends on the calls before it. reserve() does not look for earlier claims, which is why it has
 * to come first.
 */
#include "convert/output_path_claims.h"

#include "codecs/write_temporaries.h"
#include "core/pelmora_error.h"

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmora {

namespace {

namespace fs = std::filesystem;

// Far more files than any folder holds under one name; a caller whose own test takes every
// number gets an error instead of a search without end.
constexpr int kMaxNumber = 10000;

// One spelling per place: absolute, links of existing folders resolved, "." and ".." gone.
std::string pathKey(const std::string& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return fs::path(path).lexically_normal().string();
    // weakly_canonical accepts a path whose last parts do not exist, as is usual for an output not
    // yet written. If it fails, the path is only tidied as text, with its links unresolved.
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : canonical).string();
}

std::optional<std::pair<uint64_t, uint64_t>> fileId(const std::string& path)
{
    struct stat st { };
    // stat follows links, so a symbolic link to a source gives the source's own id, and a hard
    // link shares it.
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return std::make_pair(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

char asciiLower(char c)
{
    // Only A to Z change, whatever the locale; the bytes of UTF-8 characters stay as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char asciiSwapped(char c)
{
    if (c >= 'A' && c <= 'Z')
        return asciiLower(c);
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool hasAsciiLetter(const std::string& name)
{
    for (char c : name)
        if (asciiSwapped(c) != c)
            return true;
    return false;
}

// True when `name` in `folder` and its case-swapped spelling are one entry.
bool sameUnderSwappedCase(const fs::path& folder, const std::string& name)
{
    std::string swapped = name;
    for (char& c : swapped)
        c = asciiSwapped(c);
    struct stat a { };
    struct stat b { };
    // lstat looks at the entries themselves: with stat, a link "A" pointing to "a" would pass for
    // the same entry.
    return ::lstat((folder / name).c_str(), &a) == 0 && ::lstat((folder / swapped).c_str(), &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool OutputPathClaims::probeFoldsCase(const std::string& folder)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The first name with a letter settles the question. A name such as "0001" is its own
        // swapped spelling and would match in every folder.
        if (hasAsciiLetter(name))
            return sameUnderSwappedCase(folder, name);
    }
    // A folder that cannot be opened counts as one that tells case apart, and no temporary file is
    // tried in it.
    if (ec)
        return false;
    try {
        LockedTemporary probe = CreateLockedTemporary((fs::path(folder) / "case").string());
        const bool folds = sameUnderSwappedCase(folder, fs::path(probe.path).filename().string());
        ::unlink(probe.path.c_str());
        ::close(probe.fd);
        return folds;
    } catch (const std::exception&) {
        return false;
    }
}

OutputPathClaims::OutputPathClaims(
    const std::vector<std::string>& sources, FolderCaseTest foldsCase)
    : m_foldsCase(std::move(foldsCase))
{
    for (const std::string& source : sources) {
        m_sourceKeys.insert(pathKey(source));
        if (auto id = fileId(source))
            m_sourceIds.insert(*id);
    }
}

std::string OutputPathClaims::keyOf(const std::string& path)
{
    std::string key = pathKey(path);
    const std::string folder = fs::path(key).parent_path().string();
    // The test may read the folder or create a file there, so its answer is kept per folder for
    // the life of this object. An empty test function means no folding.
    auto known = m_folderFolds.find(folder);
    if (known == m_folderFolds.end())
        known = m_folderFolds.emplace(folder, m_foldsCase && m_foldsCase(folder)).first;
    if (known->second)
        for (char& c : key)
            c = asciiLower(c);
    return key;
}

OutputPathClaims::Conflict OutputPathClaims::conflictOf(
    const std::string& path, const TakenTest& alsoTaken)
{
    const std::string key = keyOf(path);
    if (m_sourceKeys.contains(key))
        return Conflict::Source;
    if (auto id = fileId(path); id && m_sourceIds.contains(*id))
        return Conflict::Source;
    if (m_reservedKeys.contains(key))
        return Conflict::Reserved;
    if (m_claimedKeys.contains(key))
        return Conflict::EarlierOutput;
    // The caller's test comes last and is asked only about paths that the run's own records leave
    // free.
    if (alsoTaken && alsoTaken(path))
        return Conflict::Caller;
    return Conflict::None;
}

void OutputPathClaims::reserve(const std::string& path)
{
    m_reservedKeys.insert(keyOf(path));
}

OutputPathClaims::Claim OutputPathClaims::claim(
    const std::string& desired, const TakenTest& alsoTaken)
{
    Claim result;
    result.path = desired;
    result.conflict = conflictOf(desired, alsoTaken);
    if (result.conflict != Conflict::None) {
        // The search starts at 2 for every claim: when "a.jpg" is claimed three times, the third
        // claim finds "a-2.jpg" taken and gets "a-3.jpg". The conflict returned stays the one of
        // the desired path, not of the numbers tried.
        int number = 2;
        while (conflictOf(numbered(desired, number), alsoTaken) != Conflict::None) {
            if (++number > kMaxNumber)
                throw PelmoraError(ErrorCode::Io,
                    "no free numbered name up to " + numbered(desired, kMaxNumber), desired);
        }
        result.path = numbered(desired, number);
        result.number = number;
    }
    m_claimedKeys.insert(keyOf(result.path));
    return result;
}

std::string OutputPathClaims::numbered(const std::string& path, int number)
{
    if (number == 1)
        return path;
    const fs::path whole(path);
    const std::string name = whole.filename().string();
    // Only the last extension counts: "a.tar.gz" with number 2 becomes "a.tar-2.gz".
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string renamed = stem + "-" + std::to_string(number) + extension;
    return whole.has_parent_path() ? (whole.parent_path() / renamed).string() : renamed;
}

} // namespace pelmora
