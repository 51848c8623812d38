#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelmora {

// Hands out the output paths of one run, so that the run never loses a file of its own:
// - no output lands on a source file of the run, however the path is spelt (relative or
//   absolute, "." and ".." steps, links, another hard link to the same file);
// - no output path is handed out twice.
// A desired path that breaks either rule gets a number in front of its extension, the first
// that is free from 2 on: "IMG_0001_Pm.jpg" becomes "IMG_0001_Pm-2.jpg", then "-3" ...
//
// Callers add their own reasons for a path to be taken through `alsoTaken` (for instance an
// existing file they must keep); it is asked about every candidate, the desired path first.
// Claims are answered in the order they are made, so making them in selection order gives the
// same names on every run of the same selection. Files that already exist on disk are taken only
// when they are sources or `alsoTaken` says so: a previous run's output is replaced.
// Not thread-safe.
class OutputPathClaims {
public:
    using TakenTest = std::function<bool(const std::string& path)>;

    // Why a desired path was not free.
    enum class Conflict {
        None,          // it was free
        Source,        // it is a source file of the run
        EarlierOutput, // an earlier claim holds it
        Caller,        // `alsoTaken` answered true
        Reserved,      // reserve() took it for another file of the run
    };

    struct Claim {
        std::string path; // the path handed out, equal to the desired one when it was free
        int number = 1;   // 1 when the desired path was free, else the number put in
        Conflict conflict = Conflict::None;
    };

    // Whether names in a folder are compared without regard to case (FAT and exFAT: camera
    // cards, USB disks), where "IMG_0001.JPG" and "img_0001.jpg" are one file.
    using FolderCaseTest = std::function<bool(const std::string& folder)>;

    // `foldsCase` is asked once per output folder; by default the folder is probed.
    explicit OutputPathClaims(
        const std::vector<std::string>& sources, FolderCaseTest foldsCase = probeFoldsCase);

    // True when `folder` finds an entry of its own under the name with the case of its ASCII
    // letters swapped (an existing entry is looked up; in a folder without one, a temporary
    // file is made and removed). False when that cannot be told.
    static bool probeFoldsCase(const std::string& folder);

    // Takes `path` for a file the run writes that is no output (its report), before any claim.
    void reserve(const std::string& path);

    // Throws PelmoraError(Io) only when `alsoTaken` takes every number up to 10000.
    Claim claim(const std::string& desired, const TakenTest& alsoTaken = {});

    // `path` with "-<number>" in front of the extension of its file name (at the end when the
    // name has none); number 1 gives the path unchanged.
    static std::string numbered(const std::string& path, int number);

private:
    using FileId = std::pair<uint64_t, uint64_t>; // device, inode

    Conflict conflictOf(const std::string& path, const TakenTest& alsoTaken);
    // The path's spelling for comparisons: pathKey, its ASCII letters folded to lower case in
    // a folder that folds case.
    std::string keyOf(const std::string& path);

    std::set<std::string> m_sourceKeys;
    std::set<FileId> m_sourceIds;
    std::set<std::string> m_claimedKeys;
    std::set<std::string> m_reservedKeys;
    FolderCaseTest m_foldsCase;
    std::map<std::string, bool> m_folderFolds;
};

} // namespace pelmora
