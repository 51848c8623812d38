#pragma once

#include <cstddef>
#include <functional>

namespace pelmora {

// The number of threads one job may use on this machine (at least 1).
unsigned DefaultParallelism();

// Runs task(i) for every i in [0, count) on up to `threads` threads, the calling thread among
// them. Free threads take the next index in order, so put the longest tasks first. After each
// task of its own, the calling thread runs `betweenTasks` (when given); answering false stops
// the run: tasks not yet started are skipped. A task's exception stops the run the same way and
// is rethrown once every running task has finished. Answers whether every task ran.
bool RunParallelTasks(size_t count, unsigned threads, const std::function<void(size_t)>& task,
    const std::function<bool()>& betweenTasks = {});

} // namespace pelmora
