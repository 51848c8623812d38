#include "convert/batch_output_path.h"

#include <filesystem>

namespace pelmora {

namespace {

const char kSeparator = std::filesystem::path::preferred_separator;

const char* suffixOf(BatchFormat format)
{
    switch (format) {
    case BatchFormat::Tiff:
        return "_Pm.tif";
    case BatchFormat::WebP:
        return "_Pm.webp";
    case BatchFormat::Avif:
        return "_Pm.avif";
    case BatchFormat::Jpeg:
        break;
    }
    return "_Pm.jpg";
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

OutputTarget outputTarget(const std::string& sourcePath, const BatchOptions& options)
{
    const SourcePathParts parts = splitSourcePath(sourcePath);
    const std::string file = parts.base + suffixOf(options.format);
    OutputTarget target;
    switch (options.folder) {
    case BatchFolder::Source:
        target.path = parts.folder + file;
        target.logName = file;
        break;
    case BatchFolder::OutputSubfolder:
        target.folderToCreate = parts.folder + "output" + kSeparator;
        target.path = target.folderToCreate + file;
        target.logName = std::string("output") + kSeparator + file;
        break;
    case BatchFolder::UserFolder:
        // A folder text that already ends in a separator gives a doubled one, which every file
        // system accepts.
        target.path = options.userFolder + kSeparator + file;
        target.logName = file;
        break;
    }
    return target;
}

} // namespace pelmora
