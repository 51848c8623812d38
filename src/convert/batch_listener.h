#pragma once

#include "convert/batch_report.h"

#include <cstddef>
#include <string>

namespace pelmora {

// What a batch run reports. logLine and filesDone come from the thread that runs the job, in
// the order a one-file-at-a-time run would produce them; stepProgress may come from any worker
// thread, so implementations must be thread-safe (the GUI forwards through queued signals).
class BatchListener {
public:
    virtual ~BatchListener() = default;
    virtual void logLine(const std::string& line) = 0;
    // Progress of the current step (reading, an image operation, writing), 0..100.
    virtual void stepProgress(int percent) = 0;
    virtual void filesDone(int done, int total) = 0;
    // A file's work begins (index in the selection, the selection's size, the file's name).
    // Called from the worker that takes it, so several files may be under way at once.
    virtual void fileStarted(size_t index, int total, const std::string& name)
    {
        (void)index;
        (void)total;
        (void)name;
    }
    // The outcome of one source, once known: every source of the run gets exactly one, in list
    // order, from the thread that runs the job (those a stop or an error left out as failed).
    virtual void fileReported(const BatchFileReport& /*report*/) { }
};

} // namespace pelmora
