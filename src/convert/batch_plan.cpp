#include "convert/batch_plan.h"

#include "core/pelmora_error.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

namespace pelmora {

namespace {

// An existing folder is fine; anything else that stops the folder from existing is an error
// (the write into it would fail anyway, with a less helpful message).
void createOutputFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder))
        throw PelmoraError(ErrorCode::Io,
            "cannot create the output folder: " + (ec ? ec.message() : std::string("not a folder")),
            folder);
}

// The JPEG reader records a source's own mode in JPEG_PROGRESSIVE as soon as it has read the
// header; a source whose header cannot be read leaves the carried mode as it was.
bool carriedProgressive(const std::string& source, bool carried)
{
    TIEFileFormatPtr format = IEFileFormatReaderFor(source);
    if (!format || format->FileType != ioJPEG)
        return carried;
    TImageIO probe;
    probe.Params().JPEG_PROGRESSIVE = carried;
    if (!probe.ParamsFromFile(source))
        return carried;
    return probe.Params().JPEG_PROGRESSIVE;
}

// The run's if-exists rule for an output that is already there: the reason it is kept, or
// empty when the source is to be converted.
std::string keepReason(BatchIfExists rule, const std::string& source, const std::string& output)
{
    namespace fs = std::filesystem;
    if (rule != BatchIfExists::Skip && rule != BatchIfExists::Newer)
        return {};
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(output, ec)))
        return {};
    if (rule == BatchIfExists::Skip)
        return "the output exists";
    const auto outputTime = fs::last_write_time(output, ec);
    if (ec)
        return {};
    const auto sourceTime = fs::last_write_time(source, ec);
    if (ec || sourceTime > outputTime)
        return {};
    return "the output is not older than the source";
}

// With the unique rule an existing file is never replaced: the output takes the first free
// name "NAME-2.EXT", "NAME-3.EXT" ..., free of existing files and of earlier outputs of the run.
class UniqueNames {
public:
    std::string claim(const std::string& path)
    {
        for (int number = 1; number <= 10000; ++number) {
            const std::string candidate = numbered(path, number);
            std::error_code ec;
            if (!m_claimed.contains(candidate)
                && !std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) {
                m_claimed.insert(candidate);
                return candidate;
            }
        }
        throw PelmoraError(ErrorCode::Io, "no free numbered name up to 10000", path);
    }

private:
    static std::string numbered(const std::string& path, int number)
    {
        if (number == 1)
            return path;
        const std::filesystem::path p(path);
        const std::string stem = p.stem().string();
        return (p.parent_path() / (stem + "-" + std::to_string(number) + p.extension().string()))
            .string();
    }

    std::set<std::string> m_claimed;
};

} // namespace

BatchPlan planBatch(const std::vector<std::string>& sources, const BatchOptions& options)
{
    BatchPlan plan;
    bool progressive = true;
    UniqueNames unique;
    for (const std::string& source : sources) {
        BatchFilePlan file;
        file.source = source;
        try {
            file.rawSettings = ReadRawSettings(source);
            file.target = outputTarget(source, options, plan.files.size() + 1);
            createOutputFolder(file.target.folderToCreate);
            if (options.ifExists == BatchIfExists::Unique) {
                const std::string path = unique.claim(file.target.path);
                const std::string name = std::filesystem::path(path).filename().string();
                const std::filesystem::path log(file.target.logName);
                file.target.logName = (log.parent_path() / name).string();
                file.target.path = path;
            }
            file.keepReason = keepReason(options.ifExists, source, file.target.path);
        } catch (const std::exception& e) {
            plan.endsWithError = true;
            plan.errorSource = source;
            plan.errorMessage = e.what();
            return plan;
        }
        progressive = carriedProgressive(source, progressive);
        file.progressive = progressive;
        plan.files.push_back(std::move(file));
    }
    return plan;
}

} // namespace pelmora
