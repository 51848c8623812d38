/*
 * Reads file times with stat, which follows symbolic links, to carry them from one file to another
 * or to compare two files. A failed copy throws, while a failed comparison gives an empty result.
 */
#include "convert/file_times.h"

#include "core/pelmora_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace pelmora {

void copyFileTimes(const std::string& source, const std::string& target)
{
    struct stat info { };
    if (::stat(source.c_str(), &info) != 0)
        throw PelmoraError(ErrorCode::Io, std::strerror(errno), source);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0)
        throw PelmoraError(ErrorCode::Io,
            std::string("cannot set the file date: ") + std::strerror(errno), target);
}

std::optional<bool> modifiedAfter(const std::string& source, const std::string& target)
{
    struct stat from { };
    struct stat to { };
    if (::stat(source.c_str(), &from) != 0 || ::stat(target.c_str(), &to) != 0)
        return std::nullopt;
    // Nanoseconds decide only within the same second: 10 s + 5 ns is later than 9 s + 900 ns.
    if (from.st_mtim.tv_sec != to.st_mtim.tv_sec)
        return from.st_mtim.tv_sec > to.st_mtim.tv_sec;
    return from.st_mtim.tv_nsec > to.st_mtim.tv_nsec;
}

} // namespace pelmora
