#pragma once

#include "convert/batch_file_conversion.h"
#include "convert/batch_listener.h"
#include "convert/batch_options.h"
#include "convert/batch_plan.h"
#include "convert/ordered_runner.h"
#include "core/translatable_text.h"

#include <atomic>
#include <string>
#include <vector>

namespace pelmora {

// How a run ended.
struct BatchSummary {
    int total = 0;
    int converted = 0;
    int failed = 0;       // unreadable sources and failed writes; the run went on after each
    int kept = 0;         // outputs already there that the if-exists rule kept; they count as done
    bool stopped = false; // requestStop() ended it early
    // An error that ended the run (a bad settings value, an output folder that cannot be
    // created): the log ends at that file's "....Loading" line and nothing after it is written.
    bool endedWithError = false;
    std::string errorMessage;
};

// Converts a selection of files to JPEG or TIFF with the same options, on a pool of worker
// threads, with results identical to a one-file-at-a-time run: the same output bytes, the same
// log lines in the same order, colliding output paths written in selection order (the later
// file wins). Each output is written to a temporary file beside its target and moved over the
// target only when its turn comes, so an earlier failure never lets a later file land first.
// A run given a shard plans the whole list (names, numbers and sequence numbers as one run of
// all of it makes them) and converts only the positions of its shard.
class BatchJob {
public:
    BatchJob(BatchOptions options, std::vector<std::string> sources, BatchListener& listener);

    // Runs to the end (or the stop, or the first run-ending error). Call once.
    BatchSummary run();
    // Thread-safe: no further file starts; the files in progress finish and are reported.
    void requestStop() { m_runner.requestStop(); }

    // The closing lines of the log (the window shows them translated).
    static constexpr const char* kCompletedLine
        = PELMORA_TR_NOOP("BatchJob", "모든 파일 변환이 완료되었습니다.");
    static constexpr const char* kStoppedLine
        = PELMORA_TR_NOOP("BatchJob", "사용자가 변환을 중지했습니다.");

private:
    bool commitFile(size_t position, BatchFileResult& result, BatchSummary& summary);
    void reportUnreached(const std::string& firstReason, const std::string& laterReason);
    unsigned workerCount() const;

    BatchOptions m_options;
    std::vector<std::string> m_sources;
    BatchPlan m_plan;
    BatchListener& m_listener;
    OrderedRunner<BatchFileResult> m_runner;
    // The positions of the list this run converts: all of them, or those of its shard.
    std::vector<size_t> m_positions;
    std::atomic<size_t> m_front {0}; // into m_positions
};

} // namespace pelmora
