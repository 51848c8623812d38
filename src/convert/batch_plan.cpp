#include "convert/batch_plan.h"

#include "codecs/write_temporaries.h"
#include "convert/file_times.h"
#include "convert/foreign_folder_link.h"
#include "convert/output_path_claims.h"
#include "convert/own_output_file.h"
#include "core/pelmora_error.h"
#include "imaging/ie_file_format_registry.h"

#include <chrono>
#include <filesystem>
#include <set>

namespace pelmora {

namespace {

namespace fs = std::filesystem;

// An existing folder is fine; anything else that stops the folder from existing is an error
// (the write into it would fail anyway, with a less helpful message). A link another user put
// in place of a folder the program names is refused, before and after the folder is made.
void createOutputFolder(const OutputTarget& target)
{
    if (target.folderToCreate.empty())
        return;
    const std::string& folder = target.folderToCreate;
    auto refuseForeignLink = [&] {
        const std::string problem = ForeignFolderLinkProblem(target.trustedParent, folder);
        if (!problem.empty())
            throw PelmoraError(ErrorCode::Io, problem);
    };
    refuseForeignLink();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder))
        throw PelmoraError(ErrorCode::Io,
            "cannot create the output folder: " + (ec ? ec.message() : std::string("not a folder")),
            folder);
    refuseForeignLink();
}

std::string folderOf(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

bool existsOnDisk(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// What the skip rule takes for a finished output: a file with something in it. A folder, a
// link to nothing or an empty file (a write that was cut short) is in the way, not done.
bool isFinishedOutput(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

// The run's if-exists rule for an output that is already there: the reason it is kept, or
// empty when the source is to be converted.
std::string keepReason(BatchIfExists rule, const std::string& source, const std::string& output)
{
    if (rule != BatchIfExists::Skip && rule != BatchIfExists::Newer)
        return {};
    if (rule == BatchIfExists::Skip)
        return isFinishedOutput(output) ? "the output exists" : std::string();
    if (!existsOnDisk(output))
        return {};
    const std::optional<bool> newer = modifiedAfter(source, output);
    if (!newer || *newer)
        return {};
    return "the output is not older than the source";
}

// The log names outputs relative to where the folder rule puts them; a numbered name changes
// only the file name at the end.
std::string renamedLogName(const std::string& logName, const std::string& newPath)
{
    const fs::path log(logName);
    const fs::path name = fs::path(newPath).filename();
    return log.has_parent_path() ? (log.parent_path() / name).string() : name.string();
}

std::string renameNote(const std::string& takenPath, OutputPathClaims::Conflict conflict)
{
    const std::string name = fs::path(takenPath).filename().string();
    switch (conflict) {
    case OutputPathClaims::Conflict::Source:
        return name + " is a source file of this batch";
    case OutputPathClaims::Conflict::EarlierOutput:
        return name + " is the output of an earlier file of this batch";
    case OutputPathClaims::Conflict::Caller:
        return name + " exists and was not written by this program";
    case OutputPathClaims::Conflict::Reserved:
        return name + " is the run's report";
    case OutputPathClaims::Conflict::None:
        break;
    }
    return {};
}

bool passOver(const BatchOptions& options, size_t position, const std::string& source)
{
    return position < options.passOverNonPictures.size() && options.passOverNonPictures[position]
        && !IEIsKnownReadableFile(fs::path(source).filename().string());
}

// What the run's rule keeps from being replaced, besides the sources and its own outputs: with
// the unique rule every existing file; with the rules that replace, every one this program did
// not write.
OutputPathClaims::TakenTest takenByRule(BatchIfExists rule)
{
    switch (rule) {
    case BatchIfExists::Unique:
        return existsOnDisk;
    case BatchIfExists::Overwrite:
    case BatchIfExists::Newer:
        return [](const std::string& path) { return existsOnDisk(path) && !IsOwnOutputFile(path); };
    case BatchIfExists::Skip:
        // What is in the way without being a finished output keeps its place; the output
        // takes the next number.
        return
            [](const std::string& path) { return existsOnDisk(path) && !isFinishedOutput(path); };
    case BatchIfExists::ReplaceAny:
        break;
    }
    return {};
}

// For a file another shard of the plan converts: its numbering must be the one that shard
// gives it, whichever shard ran first. An output of this program there may be that shard's
// own, written already, so under the unique rule only other files count as taken.
OutputPathClaims::TakenTest takenForOtherShard(BatchIfExists rule)
{
    if (rule == BatchIfExists::Unique)
        return [](const std::string& path) { return existsOnDisk(path) && !IsOwnOutputFile(path); };
    return takenByRule(rule);
}

bool inThisShard(const BatchOptions& options, size_t position)
{
    return options.shardCount <= 0
        || position % static_cast<size_t>(options.shardCount)
        == static_cast<size_t>(options.shardIndex - 1);
}

// A temporary this old whose writer is gone was left by a run that was killed. The age keeps
// the sweep away from files that another run is creating at this moment, whose lock may not be
// on them yet.
constexpr std::chrono::minutes kLeftoverAge {10};

class LeftoverSweep {
public:
    void sweep(const std::string& folder, std::vector<std::string>& notes)
    {
        if (!m_swept.insert(folder).second)
            return;
        const int removed = RemoveStaleWriteTemporaries(folder, m_start);
        if (removed > 0)
            notes.push_back(folder + ": removed " + std::to_string(removed)
                + " temporary file(s) left by an interrupted run");
    }

private:
    std::chrono::system_clock::time_point m_start = std::chrono::system_clock::now() - kLeftoverAge;
    std::set<std::string> m_swept;
};

} // namespace

BatchPlan planBatch(
    const std::vector<std::string>& sources, const BatchOptions& options, bool touchNothing)
{
    BatchPlan plan;
    OutputPathClaims claims(sources);
    for (const std::string& reserved : options.reservedPaths)
        claims.reserve(reserved);
    LeftoverSweep leftovers;
    const OutputPathClaims::TakenTest ownTaken = takenByRule(options.ifExists);
    const OutputPathClaims::TakenTest otherTaken = takenForOtherShard(options.ifExists);
    for (const std::string& source : sources) {
        BatchFilePlan file;
        file.source = source;
        if (passOver(options, plan.files.size(), source)) {
            file.notPicture = true;
            plan.files.push_back(std::move(file));
            continue;
        }
        try {
            file.rawSettings = ReadRawSettings(source);
            EnforceRawBrightRange(file.rawSettings, source);
            file.target = outputTarget(source, options, plan.files.size() + 1);
            if (!touchNothing) {
                createOutputFolder(file.target);
                leftovers.sweep(folderOf(file.target.path), plan.notes);
            }
            const OutputPathClaims::Claim claim = claims.claim(
                file.target.path, inThisShard(options, plan.files.size()) ? ownTaken : otherTaken);
            file.numberBase = file.target.path;
            file.number = claim.number;
            if (claim.number > 1) {
                // The unique rule numbers existing files as the user chose; no note.
                if (claim.conflict != OutputPathClaims::Conflict::Caller
                    || options.ifExists != BatchIfExists::Unique)
                    file.renameNote = renameNote(file.target.path, claim.conflict);
                file.target.logName = renamedLogName(file.target.logName, claim.path);
                file.target.path = claim.path;
            }
            file.keepReason = keepReason(options.ifExists, source, file.target.path);
            file.keepExisting = !existsOnDisk(file.target.path);
        } catch (const std::exception& e) {
            file.error = e.what();
        }
        plan.files.push_back(std::move(file));
    }
    return plan;
}

} // namespace pelmora
