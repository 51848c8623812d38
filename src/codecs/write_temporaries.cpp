/*
 * Makes locked temporary files beside a write target and clears out those whose writer has died.
 * Both sides rely on one name pattern and on flock: the creator locks its file right after making
 * it, and the cleanup unlinks a file only while holding that same lock. As creation and locking
 * are two steps, the creator then checks that its name still leads to its file, and otherwise
 * starts again with another name.
 */
#include "codecs/write_temporaries.h"

#include "core/pelmora_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmora {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMarker = ".pelmora-";
constexpr std::string_view kEnding = ".tmp";
constexpr size_t kRandomDigits = 16;
// '.' in front, then the marker, the digits and the ending behind the target's name.
constexpr size_t kAddedLength = 1 + kMarker.size() + kRandomDigits + kEnding.size();
// Bounds the retries, for names already taken as well as for files lost to a cleanup.
constexpr int kNameAttempts = 100;
constexpr long kFallbackNameMax = 255;

std::string folderOf(const std::string& target)
{
    // A bare name such as "a.jpg" has no parent path; "." lets pathconf ask about the current
    // folder.
    const fs::path folder = fs::path(target).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

size_t nameLimit(const std::string& folder)
{
    // pathconf answers -1 both on an error and where there is no fixed limit; the fallback serves
    // for either.
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return static_cast<size_t>(limit > 0 ? limit : kFallbackNameMax);
}

// Cuts to at most `bytes` without splitting a UTF-8 sequence.
std::string shortened(const std::string& name, size_t bytes)
{
    if (name.size() <= bytes)
        return name;
    // `name[end]` is the first byte to be cut. While it is a continuation byte (10xxxxxx), the cut
    // would fall inside a character, so it moves back to the lead byte: "é" (C3 A9) cut to 1 byte
    // leaves nothing.
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

std::string randomDigits()
{
    // Each thread seeds its own generator, so no locking is needed. The 64 bits print as 16
    // lower-case digits, zero-filled, the form that IsWriteTemporaryName accepts.
    thread_local std::mt19937_64 random {std::random_device {}()};
    char digits[kRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
    return digits;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool changedBefore(const struct stat& st, std::chrono::system_clock::time_point limit)
{
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec)
            + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return changed < limit;
}

// Takes the writer's lock: whoever gets it knows no writer holds the file any more.
bool removeIfStale(int folderFd, const char* name, std::chrono::system_clock::time_point limit)
{
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO of
    // that name.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    bool removed = false;
    // Type and age are tested before the lock is tried, so a file newer than the limit is not
    // locked here and its creator's own flock is left undisturbed.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && changedBefore(st, limit)
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The name must still lead to the file that was examined.
        struct stat now { };
        if (::fstatat(folderFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev
            && now.st_ino == st.st_ino)
            removed = ::unlinkat(folderFd, name, 0) == 0;
    }
    ::close(fd);
    return removed;
}

// True when `path` still leads to the file open as `fd`.
bool namesFile(const std::string& path, int fd)
{
    struct stat open { };
    struct stat named { };
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

LockedTemporary CreateLockedTemporary(
    const std::string& target, const std::function<void(const std::string&)>& afterCreate)
{
    const std::string folder = folderOf(target);
    const size_t limit = nameLimit(folder);
    const std::string name = fs::path(target).filename().string();
    // The added parts take 1 + 9 + 16 + 4 = 30 bytes, so under a limit of 255 up to 225 bytes of
    // the target's name remain.
    const std::string front
        = "." + shortened(name, limit > kAddedLength ? limit - kAddedLength : 0);
    const fs::path base = fs::path(target).parent_path();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        LockedTemporary temporary;
        temporary.path
            = (base / (front + std::string(kMarker) + randomDigits() + std::string(kEnding)))
                  .string();
        temporary.fd = ::open(temporary.path.c_str(),
            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (temporary.fd < 0) {
            if (errno == EEXIST)
                continue;
            throw PelmoraError(ErrorCode::Io, std::strerror(errno), target);
        }
        if (afterCreate)
            afterCreate(temporary.path);
        // Another run's cleanup may have taken the new file away before the lock: it then
        // holds the lock itself, or the name no longer leads to this file. Take another name.
        if (::flock(temporary.fd, LOCK_EX | LOCK_NB) != 0
            || !namesFile(temporary.path, temporary.fd)) {
            ::close(temporary.fd);
            continue;
        }
        // LockedTemporary has no destructor, so closing `fd` falls to the caller.
        return temporary;
    }
    throw PelmoraError(ErrorCode::Io, "no free name for a temporary file", target);
}

bool IsWriteTemporaryName(std::string_view fileName)
{
    // 29 bytes, with at least the leading dot in front. In ".a.jpg.pelmora-0123456789abcdef.tmp"
    // (35 bytes) the tail starts at byte 6, whatever the target's name holds before it.
    const size_t tail = kMarker.size() + kRandomDigits + kEnding.size();
    if (fileName.size() < 1 + tail || fileName.front() != '.' || !fileName.ends_with(kEnding))
        return false;
    const std::string_view end = fileName.substr(fileName.size() - tail);
    if (!end.starts_with(kMarker))
        return false;
    for (char c : end.substr(kMarker.size(), kRandomDigits))
        if (!isHexDigit(c))
            return false;
    return true;
}

int RemoveStaleWriteTemporaries(
    const std::string& folder, std::chrono::system_clock::time_point changedBefore)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    // Entries are opened and unlinked relative to the open directory, so a folder renamed
    // meanwhile is still the one being cleaned.
    while (const dirent* entry = ::readdir(dir))
        if (IsWriteTemporaryName(entry->d_name)
            && removeIfStale(::dirfd(dir), entry->d_name, changedBefore))
            ++removed;
    ::closedir(dir);
    return removed;
}

} // namespace pelmora
