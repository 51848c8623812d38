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
};

// "_Pm.jpg", "_Pm.tif", "_Pm.webp" or "_Pm.avif" appended to the base name, placed by the
// folder rule.
OutputTarget outputTarget(const std::string& sourcePath, const BatchOptions& options);

} // namespace pelmora
