#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pelmora::cli {

// The file names of a list as `find -print0` (NUL bytes) or a text editor (lines) writes it:
// when the bytes hold a NUL, NUL separates the names, else line ends do (a CR before the LF is
// dropped). Empty names are skipped. `path` "-" is standard input. Throws PelmoraError(Io)
// naming a list that cannot be read.
std::vector<std::string> readSourceList(const std::string& path);
std::vector<std::string> splitSourceList(const std::string& bytes);

// Every readable picture (by its extension) in `root` and its sub-folders, in name order,
// folders' files before their sub-folders', so that the same tree always gives the same list.
// Hidden files and folders (a leading '.') are left out, symbolic links to folders are not
// followed (a link loop cannot trap the walk), and neither is a folder `skipFolder` answers true
// for (the run's own output folders: a second run must not convert the first one's results).
// Throws PelmoraError(Io) when `root` cannot be listed. A sub-folder that cannot be (one the
// user may not read) is left out with everything under it, and the reason, naming it, is added
// to `unlistedFolders`.
using FolderTest = std::function<bool(const std::filesystem::path& folder)>;
std::vector<std::string> walkSourceFolder(const std::string& root, const FolderTest& skipFolder,
    std::vector<std::string>& unlistedFolders);

// "K/N": shard K (1-based) of N. False when the text is not that with 1 <= K <= N.
bool parseShard(const std::string& text, int& index, int& count);

} // namespace pelmora::cli
