#include "convert/batch_plan.h"

#include "core/pelmora_error.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pelmora {

namespace {

// An existing folder is fine; anything else that stops the folder from existing is an error
// (the write into it would fail anyway, with a less helpful message).
void createOutputFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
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

} // namespace

BatchPlan planBatch(const std::vector<std::string>& sources, const BatchOptions& options)
{
    BatchPlan plan;
    bool progressive = true;
    for (const std::string& source : sources) {
        BatchFilePlan file;
        file.source = source;
        try {
            file.rawSettings = ReadRawSettings(source);
            file.target = outputTarget(source, options);
            createOutputFolder(file.target.folderToCreate);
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
