#include "cli/stop_signals.h"

#include <csignal>
#include <ctime>
#include <pthread.h>

namespace pelmora::cli {

namespace {

sigset_t stopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

StopSignals::StopSignals(std::function<void(int signal)> onSignal)
    : m_onSignal(std::move(onSignal))
{
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_watcher = std::thread([this] { watch(); });
}

// A signal that comes after the watcher has ended stays pending and, once unblocked, ends the
// process the usual way.
StopSignals::~StopSignals()
{
    m_done.store(true);
    m_watcher.join();
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Looks at the done flag a few times a second: sigtimedwait needs no wake-up from the owner.
void StopSignals::watch()
{
    const sigset_t set = stopSet();
    const timespec interval {0, 100 * 1000 * 1000};
    while (!m_done.load()) {
        const int signal = sigtimedwait(&set, nullptr, &interval);
        if (signal <= 0)
            continue;
        int none = 0;
        m_received.compare_exchange_strong(none, signal);
        if (m_onSignal)
            m_onSignal(signal);
    }
}

} // namespace pelmora::cli
