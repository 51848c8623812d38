#pragma once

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
};

} // namespace pelmora
