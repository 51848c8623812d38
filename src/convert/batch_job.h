#pragma once

#include "convert/batch_file_conversion.h"
#include "convert/batch_listener.h"
#include "convert/batch_options.h"
#include "convert/batch_plan.h"
#include "convert/memory_budget.h"
#include "convert/ordered_runner.h"
#include "core/translatable_text.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

// How a run ended.
struct BatchSummary {
    int total = 0;
    int converted = 0;
    int failed = 0;       // unreadable sources and failed writes; the run went on after each
    int kept = 0;         // outputs already there that the if-exists rule kept; they count as done
    int skipped = 0;      // never converted because the run was stopped (or could not start)
    int notPictures = 0;  // passed over: no reader claims their names; they count as done
    bool stopped = false; // requestStop() ended it early
    // The options made the run impossible (see batchOptionsProblem): no file was touched.
    bool endedWithError = false;
    std::string errorMessage;
    uint64_t memoryLimit = 0; // the budget the workers shared, in bytes
    uint64_t memoryPeak = 0;  // the most of it reserved at one time

    // Every file of the run is done: converted, its output kept by the if-exists rule, or
    // passed over as not a picture.
    bool allConverted() const { return converted + kept + notPictures == total; }
};

// Converts a selection of files to JPEG or TIFF with the same options, on a pool of worker
// threads, with results identical to a one-file-at-a-time run: the same output bytes and the
// same log lines in the same order. Every file gets an output path of its own (the plan numbers
// names that are taken), and each output replaces its target in one step once it is complete.
// The workers share a memory budget, so that large files wait for each other instead of
// exhausting the machine. A run given a shard plans the whole list (names, numbers and sequence
// numbers as one run of all of it makes them) and converts only the positions of its shard.
class BatchJob {
public:
    BatchJob(BatchOptions options, std::vector<std::string> sources, BatchListener& listener);

    // Runs to the end (or the stop). Call once.
    BatchSummary run();
    // Thread-safe: no further file starts. The files in progress finish and are reported, or,
    // with `abandonFilesInProgress`, stop at their next step without writing anything.
    void requestStop(bool abandonFilesInProgress = false);

    // The closing lines of the log (the window shows them translated).
    static constexpr const char* kCompletedLine
        = PELMORA_TR_NOOP("BatchJob", "모든 파일 변환이 완료되었습니다.");
    static constexpr const char* kStoppedLine
        = PELMORA_TR_NOOP("BatchJob", "사용자가 변환을 중지했습니다.");
    // The last line of a run that did not write every file (kept outputs count as skipped): %1
    // files in all, %2 converted, %3 failed, %4 skipped.
    static constexpr const char* kSummaryLineFormat
        = PELMORA_TR_NOOP("BatchJob", "전체 %1개 중 %2개 변환, %3개 실패, %4개 건너뜀");
    static std::string summaryLine(const BatchSummary& summary);

private:
    BatchFileResult convertOne(size_t position, MemoryBudget& budget);
    bool commitFile(size_t position, BatchFileResult& result, BatchSummary& summary);
    void commitConversion(const std::string& name, const BatchFilePlan& file,
        const BatchFileResult& result, BatchFileReport& report, BatchSummary& summary);
    unsigned workerCount() const;

    BatchOptions m_options;
    std::vector<std::string> m_sources;
    BatchPlan m_plan;
    BatchListener& m_listener;
    OrderedRunner<BatchFileResult> m_runner;
    // The positions of the list this run converts: all of them, or those of its shard.
    std::vector<size_t> m_positions;
    std::atomic<size_t> m_front {0}; // into m_positions
    std::atomic<bool> m_abandon {false};
};

} // namespace pelmora
