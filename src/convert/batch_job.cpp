/*
 * Plans the whole source list, converts this run's share of it on worker threads and turns the
 * results into log lines, file reports and counts. run() fixes the positions and the plan before
 * the runner starts, and from then on the workers in convertOne only read them. Results come back
 * through commitFile, which moves m_front on and leaves the wording and counting of loaded files
 * to commitConversion. Two indices are in play: a position in m_positions, and the list index
 * stored there, which selects from m_sources and m_plan.files.
 */
#include "convert/batch_job.h"

#include "convert/batch_file_conversion.h"
#include "convert/batch_plan.h"
#include "convert/log_text.h"
#include "convert/memory_budget.h"

#include <filesystem>
#include <iterator>
#include <thread>

namespace pelmora {

namespace {

// Positions shard, shard + count, ... (1-based shard) of a list of `size`; all without a shard.
std::vector<size_t> shardPositions(size_t size, int shard, int count)
{
    std::vector<size_t> positions;
    // The subtraction needs a shard of 1 or more. Shard 2 of 3 over 10 sources starts at 1 and
    // yields 1, 4, 7; a shard number above the size yields nothing, and run() then returns with a
    // total of 0.
    const size_t first = count > 0 ? static_cast<size_t>(shard - 1) : 0;
    const size_t step = count > 0 ? static_cast<size_t>(count) : 1;
    for (size_t i = first; i < size; i += step)
        positions.push_back(i);
    return positions;
}

// The log's name of an output that went to another file name than planned.
std::string placedLogName(const BatchFilePlan& file, const std::string& placedAt)
{
    // Keeps the folder part of the planned log name: "output/a.jpg" with a file placed at
    // "/pics/output/b.jpg" becomes "output/b.jpg".
    const std::filesystem::path log(file.target.logName);
    const std::filesystem::path name = std::filesystem::path(placedAt).filename();
    return log.has_parent_path() ? (log.parent_path() / name).string() : name.string();
}

} // namespace

// Options and sources become the job's own, while the listener is held by reference and must
// outlive the job.
BatchJob::BatchJob(BatchOptions options, std::vector<std::string> sources, BatchListener& listener)
    : m_options(std::move(options))
    , m_sources(std::move(sources))
    , m_listener(listener)
{
}

unsigned BatchJob::workerCount() const
{
    if (m_options.jobs > 0)
        return m_options.jobs;
    // hardware_concurrency() may return 0 when the count is unknown, and a run needs at least one
    // worker.
    return std::max(1u, std::thread::hardware_concurrency());
}

void BatchJob::requestStop(bool abandonFilesInProgress)
{
    // convertOne hands this flag to convertBatchFile, so it reaches files already under way; the
    // runner's stop alone lets them finish.
    if (abandonFilesInProgress)
        m_abandon.store(true);
    m_runner.requestStop();
}

std::string BatchJob::summaryLine(const BatchSummary& summary)
{
    const int counts[] = {summary.total, summary.converted, summary.failed,
        summary.kept + summary.skipped + summary.notPictures};
    std::string line = kSummaryLineFormat;
    for (size_t i = 0; i < std::size(counts); ++i) {
        // The format must contain all four marks, since replace() throws when find() has no match.
        // Inserted digits hold no '%', so they cannot be mistaken for a later mark. Counts 10, 6,
        // 1 and 3 fill %1 to %4 in turn.
        const std::string mark = "%" + std::to_string(i + 1);
        line.replace(line.find(mark), mark.size(), std::to_string(counts[i]));
    }
    return line;
}

BatchFileResult BatchJob::convertOne(size_t position, MemoryBudget& budget)
{
    const BatchFilePlan& file = m_plan.files[m_positions[position]];
    // Several files run at once, but only the one next in line to be committed passes its
    // percentage on; otherwise the figures of different files would mix.
    auto progress = [this, position](int percent) {
        if (m_front.load() == position)
            m_listener.stepProgress(percent);
    };
    // Declared outside the condition so that it lasts until the conversion returns. Files the plan
    // has already settled reserve nothing.
    MemoryBudget::Reservation reservation;
    if (file.error.empty() && file.keepReason.empty() && !file.notPicture)
        reservation = budget.reserve(estimateBatchFileBytes(file.source, m_options));
    // Once its memory is there: a file waiting for it has not begun.
    m_listener.fileStarted(position, static_cast<int>(m_positions.size()),
        std::filesystem::path(file.source).filename().string());
    return convertBatchFile(file, m_options, progress, &m_abandon);
}

BatchSummary BatchJob::run()
{
    BatchSummary summary;
    m_positions = shardPositions(m_sources.size(), m_options.shardIndex, m_options.shardCount);
    summary.total = static_cast<int>(m_positions.size());
    if (m_positions.empty())
        return summary;
    if (std::string problem = batchOptionsProblem(m_options); !problem.empty()) {
        summary.endedWithError = true;
        summary.errorMessage = problem;
        // No plan exists yet, so the whole share counts as skipped, which also keeps
        // allConverted() false.
        summary.skipped = summary.total;
        return summary;
    }
    m_plan = planBatch(m_sources, m_options);
    for (const std::string& note : m_plan.notes)
        m_listener.logLine(LogSafeText(note));
    MemoryBudget budget(
        m_options.memoryLimit > 0 ? m_options.memoryLimit : MemoryBudget::defaultLimit());
    auto work = [&](size_t k) { return convertOne(k, budget); };
    auto commit = [&](size_t k, BatchFileResult& result) { return commitFile(k, result, summary); };
    auto outcome = m_runner.run(
        m_positions.size(), workerCount(), work, commit, [](size_t, BatchFileResult&) {});
    summary.memoryLimit = budget.limit();
    summary.memoryPeak = budget.peak();
    // An abandoning stop counts as a stop even if the runner's outcome does not say so.
    summary.stopped = outcome.stopped || m_abandon.load();
    // Sources the run never reached still get their line in the report.
    for (size_t k = outcome.committed; k < m_positions.size(); ++k) {
        // Reports use the number in the full list: with shard 2 of 3, k = 1 is i = 4 and is
        // reported as 5.
        const size_t i = m_positions[k];
        m_listener.fileReported({i + 1, m_sources[i], m_plan.files[i].target.path,
            BatchFileStatus::Skipped, "the run was stopped before this file", 0, 0});
        ++summary.skipped;
    }
    if (summary.stopped)
        m_listener.logLine(kStoppedLine);
    m_listener.logLine("");
    // Outputs kept by the if-exists rule count as done for the exit status, but a run that
    // wrote fewer files than it was given says so with its counts.
    const bool everyFileWritten = summary.converted == summary.total;
    // With 5 files, 4 converted and 1 kept, allConverted() is true, yet the log still ends with
    // the counts.
    m_listener.logLine(everyFileWritten ? std::string(kCompletedLine) : summaryLine(summary));
    m_listener.logLine("");
    return summary;
}

bool BatchJob::commitFile(size_t position, BatchFileResult& result, BatchSummary& summary)
{
    const size_t index = m_positions[position];
    const BatchFilePlan& file = m_plan.files[index];
    const std::string name = std::filesystem::path(file.source).filename().string();
    // Starts as a failure carrying the result's message, so the failure cases below only log and
    // count.
    BatchFileReport report {index + 1, file.source, file.target.path, BatchFileStatus::Failed,
        result.message, 0, result.seconds};
    if (result.status == BatchFileResult::Status::NotPicture) {
        // Nothing was loaded, so no "....Loading" line.
        m_listener.logLine(LogSafeText(name + "...." + result.message));
        ++summary.notPictures;
        report.status = BatchFileStatus::Skipped;
    } else
        commitConversion(name, file, result, report, summary);
    m_listener.fileReported(report);
    // Moved on only after this file's lines and report are out, so the next file's percentages
    // cannot precede them.
    m_front.store(position + 1);
    m_listener.filesDone(static_cast<int>(position + 1), summary.total);
    return true;
}

void BatchJob::commitConversion(const std::string& name, const BatchFilePlan& file,
    const BatchFileResult& result, BatchFileReport& report, BatchSummary& summary)
{
    // Written at commit time rather than when loading begins, which keeps each file's lines
    // together although the work overlapped.
    m_listener.logLine(LogSafeText(name + "....Loading"));
    switch (result.status) {
    case BatchFileResult::Status::Written: {
        // A late move replaces the plan's rename note, because the name that note explains is no
        // longer the one used.
        const bool moved = !result.placedAt.empty();
        const std::string logName
            = moved ? placedLogName(file, result.placedAt) : file.target.logName;
        std::string line = logName + "....Make";
        if (moved)
            line += " (" + std::filesystem::path(file.target.path).filename().string()
                + " appeared during the run)";
        else if (!file.renameNote.empty())
            line += " (" + file.renameNote + ")";
        if (!result.note.empty())
            line += " (" + result.note + ")";
        m_listener.logLine(LogSafeText(line));
        ++summary.converted;
        report.status = BatchFileStatus::Converted;
        std::error_code ec;
        // Has to precede the size query, which must look at the file actually written.
        if (moved)
            report.output = result.placedAt;
        report.bytes = std::filesystem::file_size(report.output, ec);
        break;
    }
    case BatchFileResult::Status::Kept:
        m_listener.logLine(LogSafeText(file.target.logName + "....Skipped: " + result.message));
        // Reported as Skipped like a stopped file, but counted apart: allConverted() accepts kept
        // files and not skipped ones.
        ++summary.kept;
        report.status = BatchFileStatus::Skipped;
        break;
    case BatchFileResult::Status::Stopped:
        m_listener.logLine(LogSafeText(name + "....Stopped: nothing was written"));
        ++summary.skipped;
        report.status = BatchFileStatus::Skipped;
        report.reason = "the run was stopped while this file was in progress";
        break;
    case BatchFileResult::Status::Unreadable:
    case BatchFileResult::Status::WriteFailed:
        m_listener.logLine(LogSafeText(name + "....Error: " + result.message));
        ++summary.failed;
        break;
    case BatchFileResult::Status::NotPicture:
        // commitFile handles this status itself and does not call here for it.
        break;
    }
}

} // namespace pelmora
