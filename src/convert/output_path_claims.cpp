#include "convert/output_path_claims.h"

#include "core/pelmora_error.h"

#include <filesystem>
#include <optional>
#include <sys/stat.h>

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
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : canonical).string();
}

std::optional<std::pair<uint64_t, uint64_t>> fileId(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return std::make_pair(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

} // namespace

OutputPathClaims::OutputPathClaims(const std::vector<std::string>& sources)
{
    for (const std::string& source : sources) {
        m_sourceKeys.insert(pathKey(source));
        if (auto id = fileId(source))
            m_sourceIds.insert(*id);
    }
}

OutputPathClaims::Conflict OutputPathClaims::conflictOf(
    const std::string& path, const TakenTest& alsoTaken) const
{
    const std::string key = pathKey(path);
    if (m_sourceKeys.contains(key))
        return Conflict::Source;
    if (auto id = fileId(path); id && m_sourceIds.contains(*id))
        return Conflict::Source;
    if (m_reservedKeys.contains(key))
        return Conflict::Reserved;
    if (m_claimedKeys.contains(key))
        return Conflict::EarlierOutput;
    if (alsoTaken && alsoTaken(path))
        return Conflict::Caller;
    return Conflict::None;
}

void OutputPathClaims::reserve(const std::string& path)
{
    m_reservedKeys.insert(pathKey(path));
}

OutputPathClaims::Claim OutputPathClaims::claim(
    const std::string& desired, const TakenTest& alsoTaken)
{
    Claim result;
    result.path = desired;
    result.conflict = conflictOf(desired, alsoTaken);
    if (result.conflict != Conflict::None) {
        int number = 2;
        while (conflictOf(numbered(desired, number), alsoTaken) != Conflict::None) {
            if (++number > kMaxNumber)
                throw PelmoraError(ErrorCode::Io,
                    "no free numbered name up to " + numbered(desired, kMaxNumber), desired);
        }
        result.path = numbered(desired, number);
        result.number = number;
    }
    m_claimedKeys.insert(pathKey(result.path));
    return result;
}

std::string OutputPathClaims::numbered(const std::string& path, int number)
{
    if (number == 1)
        return path;
    const fs::path whole(path);
    const std::string name = whole.filename().string();
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string renamed = stem + "-" + std::to_string(number) + extension;
    return whole.has_parent_path() ? (whole.parent_path() / renamed).string() : renamed;
}

} // namespace pelmora
