#include "convert/batch_output_path.h"

#include "convert/output_name_fields.h"
#include "convert/output_name_template.h"

#include <filesystem>

namespace pelmora {

namespace {

namespace fs = std::filesystem;

const char kSeparator = fs::path::preferred_separator;

const char* extensionOf(BatchFormat format)
{
    switch (format) {
    case BatchFormat::Tiff:
        return ".tif";
    case BatchFormat::WebP:
        return ".webp";
    case BatchFormat::Avif:
        return ".avif";
    case BatchFormat::Jpeg:
        break;
    }
    return ".jpg";
}

std::string outputFileName(const std::string& sourcePath, const SourcePathParts& parts,
    const BatchOptions& options, size_t seq)
{
    if (options.nameTemplate.empty())
        return parts.base + "_Pm" + extensionOf(options.format);
    const OutputNameTemplate names(options.nameTemplate);
    return names.expand(outputNameFields(sourcePath, seq, names.needsMetadata()))
        + extensionOf(options.format);
}

// A path as the file system would resolve it from here, without asking it: a relative source
// and a full root (or the other way round) are compared alike.
fs::path fullPath(const fs::path& path)
{
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return (ec ? path : full).lexically_normal();
}

// The source's folder relative to the tree root it lies in, with a closing separator, or ""
// when it lies in none of them (or directly in one).
std::string folderInTree(const std::string& sourcePath, const std::vector<std::string>& roots)
{
    const fs::path folder = fullPath(fs::path(sourcePath).parent_path());
    for (const std::string& root : roots) {
        const fs::path relative = folder.lexically_relative(fullPath(root));
        if (relative.empty() || *relative.begin() == "..")
            continue;
        if (relative == ".")
            return {};
        return relative.string() + kSeparator;
    }
    return {};
}

} // namespace

SourcePathParts splitSourcePath(const std::string& path)
{
    SourcePathParts parts;
    size_t slash = path.find_last_of(kSeparator);
    parts.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    parts.name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = parts.name.find_last_of('.');
    parts.base = dot == std::string::npos ? std::string() : parts.name.substr(0, dot);
    return parts;
}

OutputTarget outputTarget(const std::string& sourcePath, const BatchOptions& options, size_t seq)
{
    const SourcePathParts parts = splitSourcePath(sourcePath);
    const std::string file = outputFileName(sourcePath, parts, options, seq);
    OutputTarget target;
    switch (options.folder) {
    case BatchFolder::Source:
        target.path = parts.folder + file;
        target.logName = file;
        break;
    case BatchFolder::OutputSubfolder:
        target.folderToCreate = parts.folder + "output" + kSeparator;
        target.trustedParent = parts.folder.empty() ? std::string(".") : parts.folder;
        target.path = target.folderToCreate + file;
        target.logName = std::string("output") + kSeparator + file;
        break;
    case BatchFolder::UserFolder: {
        // A folder text that already ends in a separator gives a doubled one, which every file
        // system accepts.
        const std::string inTree = folderInTree(sourcePath, options.treeRoots);
        if (!inTree.empty()) {
            target.folderToCreate = options.userFolder + kSeparator + inTree;
            target.trustedParent = options.userFolder;
        }
        target.path = options.userFolder + kSeparator + inTree + file;
        target.logName = inTree + file;
        break;
    }
    }
    return target;
}

} // namespace pelmora
