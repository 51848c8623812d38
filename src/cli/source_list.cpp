/*
 * Turns what the user names into the list of source files: a list read from a file or standard
 * input, or a folder walked with its sub-folders. It also parses the shard text that divides such
 * a list. The walk passes one Walk object down the recursion, so every level appends to the same
 * two vectors, and a failure in a sub-folder is caught by the level above it.
 */
#include "cli/source_list.h"

#include "core/pelmora_error.h"
#include "imaging/ie_file_format_registry.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace pelmora::cli {

namespace {

namespace fs = std::filesystem;

bool hidden(const fs::path& path)
{
    return path.filename().string().starts_with('.');
}

// Holds references only, so the vectors and the skip test of walkSourceFolder's caller must
// outlive the walk.
struct Walk {
    const FolderTest& skip;
    std::vector<std::string>& files;
    std::vector<std::string>& unlisted;
};

// Throws when `folder` cannot be listed; a sub-folder that cannot be is left out whole and
// named in `unlisted`, so that one closed folder (lost+found) does not stop the rest.
void walk(const fs::path& folder, Walk& walk)
{
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    std::error_code ec;
    // The error_code forms do not throw; a failure in opening or advancing ends the loop and is
    // reported once after it.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (hidden(path))
            continue;
        // Kept apart from `ec`, so that an entry whose type cannot be found is passed over without
        // ending the listing of the folder.
        std::error_code typeError;
        // is_directory follows the link, so this leaves out links to folders, while a link to a
        // regular file goes on to the tests below.
        if (it->is_symlink(typeError) && it->is_directory(typeError))
            continue;
        if (it->is_directory(typeError))
            folders.push_back(path);
        else if (it->is_regular_file(typeError) && IEIsKnownReadableFile(path.filename().string()))
            files.push_back(path);
    }
    if (ec)
        throw PelmoraError(ErrorCode::Io, "cannot list the folder: " + ec.message(), folder);
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    // Files reach the shared list only after the whole folder has been listed and sorted, as
    // directory order is unspecified.
    for (const fs::path& file : files)
        walk.files.push_back(file.string());
    for (const fs::path& sub : folders) {
        if (walk.skip && walk.skip(sub))
            continue;
        // Remembers the length so that the catch block can take back whatever the sub-folder
        // added.
        const size_t before = walk.files.size();
        try {
            ::pelmora::cli::walk(sub, walk);
        } catch (const PelmoraError& e) {
            walk.files.resize(before);
            walk.unlisted.push_back(e.what());
        }
    }
}

} // namespace

std::vector<std::string> splitSourceList(const std::string& bytes)
{
    // One NUL anywhere makes the whole text a NUL list, and line ends then count as part of the
    // names.
    const char separator = bytes.find('\0') != std::string::npos ? '\0' : '\n';
    std::vector<std::string> names;
    std::string::size_type start = 0;
    while (start < bytes.size()) {
        std::string::size_type end = bytes.find(separator, start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string name = bytes.substr(start, end - start);
        // "a.jpg", CR, LF, LF, "b.jpg" gives two names: the CR is dropped and the empty line
        // between them is passed over.
        if (separator == '\n' && name.ends_with('\r'))
            name.pop_back();
        if (!name.empty())
            names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

std::vector<std::string> readSourceList(const std::string& path)
{
    std::ostringstream bytes;
    if (path == "-") {
        // An empty input sets the fail bit of `bytes`, but str() still answers "" and the list is
        // simply empty.
        bytes << std::cin.rdbuf();
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw PelmoraError(ErrorCode::Io, "cannot read the list of files", path);
        bytes << in.rdbuf();
        if (in.bad())
            throw PelmoraError(ErrorCode::Io, "cannot read the list of files", path);
    }
    return splitSourceList(bytes.str());
}

std::vector<std::string> walkSourceFolder(const std::string& root, const FolderTest& skipFolder,
    std::vector<std::string>& unlistedFolders)
{
    std::error_code ec;
    // Follows links, so the root itself may be a link to a folder or have a hidden name; those two
    // rules apply only to what lies below it.
    if (!fs::is_directory(root, ec))
        throw PelmoraError(ErrorCode::Io, "not a folder", root);
    std::vector<std::string> files;
    Walk state {skipFolder, files, unlistedFolders};
    walk(root, state);
    return files;
}

bool parseShard(const std::string& text, int& index, int& count)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    // from_chars stops at the first character that is no digit, so the end is compared as well:
    // "2/4x" and "2/" fail, "2/4" gives 2 and 4. The outputs may be changed even when the answer
    // is false, as with "5/4".
    auto number = [](std::string_view digits, int& value) {
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return ec == std::errc() && end == digits.data() + digits.size();
    };
    const std::string_view all(text);
    return number(all.substr(0, slash), index) && number(all.substr(slash + 1), count) && count >= 1
        && index >= 1 && index <= count;
}

} // namespace pelmora::cli
