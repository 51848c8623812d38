/*
 * Keeps a running log of a batch: the constructor opens the file and writes a header line, then
 * add appends one line per finished file. Both go through write, which records the first failure
 * in m_failure; the constructor turns that into an exception, while later calls leave it for the
 * caller to ask for.
 */
#include "convert/batch_report_log.h"

#include "core/pelmora_error.h"

#include <cerrno>
#include <cstring>

namespace pelmora {

BatchReportLog::BatchReportLog(std::string path, int shardIndex, int shardCount, size_t files)
    : m_path(std::move(path))
{
    m_file = std::fopen(m_path.c_str(), "w");
    if (m_file == nullptr)
        throw PelmoraError(ErrorCode::Io, std::strerror(errno), m_path);
    std::string head = "{";
    if (shardCount > 0)
        head += "\"shard\": {\"index\": " + std::to_string(shardIndex)
            + ", \"count\": " + std::to_string(shardCount) + "}, ";
    write(head + "\"files\": " + std::to_string(files) + "}");
    if (!m_failure.empty())
        throw PelmoraError(ErrorCode::Io, m_failure, m_path);
}

BatchReportLog::~BatchReportLog()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

void BatchReportLog::add(const BatchFileReport& file)
{
    write(batchFileReportJson(file));
}

void BatchReportLog::write(const std::string& line)
{
    // After a failure nothing more is written, so the first reason is kept; the null test makes a
    // call after remove harmless.
    if (m_file == nullptr || !m_failure.empty())
        return;
    // The flush hands each line to the kernel at once instead of leaving it in the process's
    // buffer.
    if (std::fputs((line + "\n").c_str(), m_file) < 0 || std::fflush(m_file) != 0)
        m_failure = std::strerror(errno);
}

void BatchReportLog::remove()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    // Cleared so that the destructor does not close the file a second time.
    m_file = nullptr;
    std::remove(m_path.c_str());
}

std::string BatchReportLog::pathFor(const std::string& reportPath)
{
    if (reportPath.ends_with(".json"))
        return reportPath + "l";
    return reportPath + ".jsonl";
}

} // namespace pelmora
