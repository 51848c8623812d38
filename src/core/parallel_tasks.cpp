/*
 * Spreads numbered tasks over helper threads and the calling thread. All of them draw indices from
 * one atomic counter in a shared TaskRun until it runs out or a stop flag is set. The helpers are
 * joined before any stored exception is rethrown.
 */
#include "core/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmora {

unsigned DefaultParallelism()
{
    // hardware_concurrency may answer 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

class TaskRun {
public:
    TaskRun(size_t count, const std::function<void(size_t)>& task)
        : m_count(count)
        , m_task(task)
    {
    }

    // Runs tasks until none is left or the run stopped; answers false once it stopped.
    bool runOne()
    {
        // fetch_add gives each index to one thread only. The counter may run past m_count, as
        // every thread draws once more to find nothing left.
        const size_t index = m_next.fetch_add(1);
        if (index >= m_count || m_stopped.load())
            return false;
        try {
            m_task(index);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            // The first exception is kept; later ones are dropped.
            if (!m_error)
                m_error = std::current_exception();
            m_stopped.store(true);
            return false;
        }
        return true;
    }

    void workerLoop()
    {
        while (runOne()) { }
    }

    void stop() { m_stopped.store(true); }
    bool stopped() const { return m_stopped.load(); }
    bool allStarted() const { return m_next.load() >= m_count; }
    void rethrow() const
    {
        // Reads m_error without the lock, so call it only after the helpers are joined.
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    const size_t m_count;
    // Held by reference, so the function must outlive the run.
    const std::function<void(size_t)>& m_task;
    std::atomic<size_t> m_next {0};
    std::atomic<bool> m_stopped {false};
    std::mutex m_mutex;
    std::exception_ptr m_error;
};

} // namespace

bool RunParallelTasks(size_t count, unsigned threads, const std::function<void(size_t)>& task,
    const std::function<bool()>& betweenTasks)
{
    if (count == 0)
        return true;
    TaskRun run(count, task);
    std::vector<std::thread> helpers;
    // The caller counts as one thread: 8 threads for 3 tasks start 2 helpers, and 0 or 1 threads
    // start none.
    const size_t helperCount = std::min<size_t>(std::max(1u, threads), count) - 1;
    for (size_t t = 0; t < helperCount; ++t)
        helpers.emplace_back([&run] { run.workerLoop(); });
    while (run.runOne()) {
        if (betweenTasks && !betweenTasks())
            run.stop();
    }
    for (std::thread& helper : helpers)
        helper.join();
    run.rethrow();
    return !run.stopped() && run.allStarted();
}

} // namespace pelmora
