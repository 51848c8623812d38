#pragma once

#include "convert/batch_options.h"

#include <string>

namespace pelmora {

// The pieces of a source path P: folder D (up to and including the last separator), file name
// N (after it) and base name B (N before its last '.', empty when N has no '.').
struct SourcePathParts {
    std::string folder;
    std::string name;
    std::string base;
};

SourcePathParts splitSourcePath(const std::string& path);

// Where one converted file goes and how the log names it.
struct OutputTarget {
    std::string path;           // full output path
    std::string logName;        // the text before "....Make"
    std::string folderToCreate; // the "output" sub-folder to create first, or empty
    // The folder below which the program names folderToCreate: the source's folder for the
    // "output" sub-folder, the user's folder for the sub-folders of a tree.
    std::string trustedParent;
};

// "_Pm.jpg", "_Pm.tif", "_Pm.webp" or "_Pm.avif" appended to the base name, placed by the
// folder rule; or, with a name template, the template's expansion for the source at position
// `seq` of the run followed by the format's extension. Under the chosen folder, a source inside
// one of the options' tree roots keeps its sub-folder (which then has to be created).
// Throws PelmoraError(InvalidArgument) for a template that is not one.
OutputTarget outputTarget(
    const std::string& sourcePath, const BatchOptions& options, size_t seq = 1);

} // namespace pelmora
