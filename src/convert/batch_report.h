#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

// What happened to one source of a batch run.
enum class BatchFileStatus { Converted, Skipped, Failed };

struct BatchFileReport {
    size_t index = 0; // 1-based position in the run's whole list of sources
    std::string source;
    std::string output; // the output path (also for a skipped file: the one that was kept)
    BatchFileStatus status = BatchFileStatus::Failed;
    std::string reason; // why it failed or was skipped; empty when converted
    uint64_t bytes = 0; // size of the written file
    double seconds = 0; // time spent reading, processing and writing it
};

const char* batchFileStatusName(BatchFileStatus status);
// One file as the report lists it: a JSON object on one line.
std::string batchFileReportJson(const BatchFileReport& file);

// The run's account, file by file in list order, with totals: what `--report` and the batch
// dialog's "로그 저장" write. A run that converts only its shard of a list names the shard;
// reports of all shards merged (contrib/merge-reports) equal the report of one unsharded run,
// the seconds apart.
class BatchReport {
public:
    void add(BatchFileReport file);
    void setShard(int index, int count);
    const std::vector<BatchFileReport>& files() const { return m_files; }

    // The report as a JSON document (UTF-8; file names that are not UTF-8 keep their bytes as
    // the characters U+0080..U+00FF).
    std::string toJson() const;
    // Writes the JSON through a temporary file that replaces `path` only when complete. Throws
    // PelmoraError(Io) naming the file.
    void writeTo(const std::string& path) const;

private:
    std::vector<BatchFileReport> m_files;
    int m_shardIndex = 0;
    int m_shardCount = 0;
};

} // namespace pelmora
