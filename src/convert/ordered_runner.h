#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pelmora {

// Runs independent pieces of work on a pool of threads while the caller sees them complete
// strictly in index order, exactly as a one-thread run would: work(i) runs on a worker thread
// (possibly ahead of earlier indexes), commit(i, result) runs on the thread that called run(),
// for i = 0, 1, ... in order. commit answers false to end the run there: no further work starts,
// the work already running finishes, and the results after i go to discard() instead.
// requestStop() (from any thread) ends the run after the work already started, which is still
// committed in order. `work` must not throw; wrap failures into the result.
template <class Result> class OrderedRunner {
public:
    using Work = std::function<Result(size_t index)>;
    using Commit = std::function<bool(size_t index, Result& result)>;
    using Discard = std::function<void(size_t index, Result& result)>;

    struct Outcome {
        size_t committed = 0;       // how many results were committed
        bool endedByCommit = false; // commit answered false
        bool stopped = false;       // requestStop() ended the run early
    };

    Outcome run(size_t count, unsigned workers, const Work& work, const Commit& commit,
        const Discard& discard)
    {
        m_results.assign(count, std::nullopt);
        m_nextStart = 0;
        m_count = count;
        m_halt = false;
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < std::max(1u, workers) && t < count; ++t)
            pool.emplace_back([this, &work] { workerLoop(work); });
        Outcome outcome = commitInOrder(commit);
        haltAndJoin(pool);
        for (size_t i = outcome.committed; i < count; ++i)
            if (m_results[i])
                discard(i, *m_results[i]);
        return outcome;
    }

    void requestStop()
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        m_changed.notify_all();
    }

    bool stopRequested() const
    {
        std::lock_guard lock(m_mutex);
        return m_stopRequested;
    }

private:
    void workerLoop(const Work& work)
    {
        for (;;) {
            size_t index = 0;
            {
                std::lock_guard lock(m_mutex);
                if (m_halt || m_stopRequested || m_nextStart >= m_count)
                    return;
                index = m_nextStart++;
            }
            Result result = work(index);
            std::lock_guard lock(m_mutex);
            m_results[index] = std::move(result);
            m_changed.notify_all();
        }
    }

    // Waits for each index in turn; an index that was never started means a stop was requested.
    Outcome commitInOrder(const Commit& commit)
    {
        Outcome outcome;
        for (size_t i = 0; i < m_count; ++i) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock,
                [&] { return m_results[i].has_value() || (m_stopRequested && i >= m_nextStart); });
            if (!m_results[i]) {
                outcome.stopped = true;
                return outcome;
            }
            lock.unlock();
            bool keepGoing = commit(i, *m_results[i]);
            outcome.committed = i + 1;
            if (!keepGoing) {
                outcome.endedByCommit = true;
                return outcome;
            }
        }
        return outcome;
    }

    void haltAndJoin(std::vector<std::thread>& pool)
    {
        {
            std::lock_guard lock(m_mutex);
            m_halt = true;
        }
        for (auto& thread : pool)
            thread.join();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<Result>> m_results;
    size_t m_nextStart = 0;
    size_t m_count = 0;
    bool m_halt = false;
    bool m_stopRequested = false;
};

} // namespace pelmora
