#include "convert/batch_job.h"

#include "convert/batch_file_conversion.h"
#include "convert/batch_plan.h"

#include <filesystem>
#include <thread>

namespace pelmora {

namespace {

// Hidden, beside the target (so the final move is a rename on the same file system), and
// unique per file of the run.
std::string temporaryPathFor(const std::string& target, size_t index)
{
    std::filesystem::path path(target);
    std::string name
        = "." + path.filename().string() + ".pelmora-" + std::to_string(index) + ".tmp";
    return (path.parent_path() / name).string();
}

const char* const kNotReachedStop = "the run was stopped before this file";

void removeQuietly(const std::string& path)
{
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove(path, ec);
}

// Positions shard, shard + count, ... (1-based shard) of a list of `size`; all without a shard.
std::vector<size_t> shardPositions(size_t size, int shard, int count)
{
    std::vector<size_t> positions;
    const size_t first = count > 0 ? static_cast<size_t>(shard - 1) : 0;
    const size_t step = count > 0 ? static_cast<size_t>(count) : 1;
    for (size_t i = first; i < size; i += step)
        positions.push_back(i);
    return positions;
}

} // namespace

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
    return std::max(1u, std::thread::hardware_concurrency());
}

BatchSummary BatchJob::run()
{
    BatchSummary summary;
    m_positions = shardPositions(m_sources.size(), m_options.shardIndex, m_options.shardCount);
    summary.total = static_cast<int>(m_positions.size());
    if (m_positions.empty())
        return summary;
    m_plan = planBatch(m_sources, m_options);
    const BatchPlan& plan = m_plan;
    const int total = summary.total;
    // The plan stops at a file that ends the run; this run's part of it.
    size_t planned = 0;
    while (planned < m_positions.size() && m_positions[planned] < plan.files.size())
        ++planned;
    auto work = [&](size_t k) {
        const size_t i = m_positions[k];
        m_listener.fileStarted(
            k, total, std::filesystem::path(plan.files[i].source).filename().string());
        auto progress = [this, k](int percent) {
            if (m_front.load() == k)
                m_listener.stepProgress(percent);
        };
        return convertBatchFile(
            plan.files[i], m_options, temporaryPathFor(plan.files[i].target.path, i), progress);
    };
    auto commit = [&](size_t i, BatchFileResult& result) { return commitFile(i, result, summary); };
    auto discard = [](size_t, BatchFileResult& result) { removeQuietly(result.tempPath); };
    auto outcome = m_runner.run(planned, workerCount(), work, commit, discard);
    if (outcome.stopped) {
        summary.stopped = true;
        reportUnreached(kNotReachedStop, kNotReachedStop);
        m_listener.logLine(kStoppedLine);
        return summary;
    }
    if (plan.endsWithError) {
        reportUnreached(plan.errorMessage, "the run ended at an earlier file");
        m_listener.logLine(
            std::filesystem::path(plan.errorSource).filename().string() + "....Loading");
        summary.endedWithError = true;
        summary.errorMessage = plan.errorMessage;
        return summary;
    }
    m_listener.logLine("");
    m_listener.logLine(kCompletedLine);
    m_listener.logLine("");
    return summary;
}

// Sources the run never reached still get their line in the report.
void BatchJob::reportUnreached(const std::string& firstReason, const std::string& laterReason)
{
    const size_t first = m_front.load();
    for (size_t k = first; k < m_positions.size(); ++k) {
        const size_t i = m_positions[k];
        m_listener.fileReported({i + 1, m_sources[i], "", BatchFileStatus::Failed,
            k == first ? firstReason : laterReason, 0, 0});
    }
}

bool BatchJob::commitFile(size_t position, BatchFileResult& result, BatchSummary& summary)
{
    const size_t index = m_positions[position];
    const BatchFilePlan& file = m_plan.files[index];
    const std::string name = std::filesystem::path(file.source).filename().string();
    m_listener.logLine(name + "....Loading");
    if (result.status == BatchFileResult::Status::Written) {
        std::error_code ec;
        std::filesystem::rename(result.tempPath, file.target.path, ec);
        if (ec) {
            removeQuietly(result.tempPath);
            result.status = BatchFileResult::Status::WriteFailed;
            result.message = file.target.path + ": " + ec.message();
        }
    }
    BatchFileReport report {index + 1, file.source, file.target.path, BatchFileStatus::Failed,
        result.message, 0, result.seconds};
    if (result.status == BatchFileResult::Status::Written) {
        m_listener.logLine(file.target.logName + "....Make");
        ++summary.converted;
        report.status = BatchFileStatus::Converted;
        std::error_code ec;
        report.bytes = std::filesystem::file_size(file.target.path, ec);
    } else if (result.status == BatchFileResult::Status::Kept) {
        m_listener.logLine(file.target.logName + "....Skipped: " + result.message);
        ++summary.kept;
        report.status = BatchFileStatus::Skipped;
    } else {
        m_listener.logLine(name + "....Error: " + result.message);
        ++summary.failed;
    }
    m_listener.fileReported(report);
    m_front.store(position + 1);
    m_listener.filesDone(static_cast<int>(position + 1), summary.total);
    return true;
}

} // namespace pelmora
