#pragma once

#include "convert/batch_report.h"

#include <cstdio>
#include <string>

namespace pelmora {

// The report as it grows: a JSON Lines file beside the report, written while the run goes on,
// so that a run killed before its end (SIGKILL, a lost machine) still says which files it
// finished. Its first line names the shard and how many files the run has,
//   {"shard": {"index": 2, "count": 8}, "files": 125}
// and each later line is one file as the report lists it, in the order they finish. Once the
// report is written the log is removed; contrib/merge-reports reads a log whose report is
// missing.
class BatchReportLog {
public:
    // Creates (or empties) the log and writes its first line. Throws PelmoraError(Io) naming
    // the file when it cannot.
    BatchReportLog(std::string path, int shardIndex, int shardCount, size_t files);
    ~BatchReportLog();
    BatchReportLog(const BatchReportLog&) = delete;
    BatchReportLog& operator=(const BatchReportLog&) = delete;

    // One finished file, on disk before the call returns (as far as the kernel: a killed
    // process loses nothing). A failed write is remembered, not thrown: the run goes on.
    void add(const BatchFileReport& file);
    // Closes and deletes the log (the report holds everything now).
    void remove();
    // The reason of the first failed write, or "".
    const std::string& failure() const { return m_failure; }

    // The log of the report at `reportPath`: a final ".json" becomes ".jsonl", any other name
    // gets ".jsonl" added.
    static std::string pathFor(const std::string& reportPath);

private:
    void write(const std::string& line);

    std::string m_path;
    std::FILE* m_file = nullptr;
    std::string m_failure;
};

} // namespace pelmora
