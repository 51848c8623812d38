#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace pelmora::cli {

// While it lives, SIGINT, SIGTERM and SIGHUP (a lost ssh session) do not end the process at once:
// each calls `onSignal` with its number on a thread of its own, so that the work can stop cleanly
// (no file half-written, no temporary left). Threads inherit the blocked signals, so create it
// before any other thread of the process starts.
class StopSignals {
public:
    explicit StopSignals(std::function<void(int signal)> onSignal);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal received, 0 when none came.
    int received() const { return m_received.load(); }
    // The exit status a shell expects of a process that such a signal ended: 128 + signal.
    static int exitStatusFor(int signal) { return 128 + signal; }

private:
    void watch();

    std::function<void(int)> m_onSignal;
    std::atomic<int> m_received {0};
    std::atomic<bool> m_done {false};
    std::thread m_watcher;
};

} // namespace pelmora::cli
