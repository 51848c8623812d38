// The task runner every parallel encoder stage goes through, and the big-buffer memory.

#include "core/large_buffer.h"
#include "core/parallel_tasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace pelmora;

namespace {

TEST(ParallelTasks, RunsEveryTaskOnceOnAnyNumberOfThreads)
{
    for (unsigned threads : {1u, 2u, 7u, 64u}) {
        std::vector<std::atomic<int>> runs(100);
        std::atomic<int> between {0};
        const bool complete = RunParallelTasks(
            runs.size(), threads, [&](size_t i) { ++runs[i]; },
            [&] {
                ++between;
                return true;
            });
        EXPECT_TRUE(complete);
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto& n) { return n == 1; }))
            << threads << " threads";
        if (threads == 1) {
            EXPECT_EQ(between.load(), 100);
        }
    }
    EXPECT_TRUE(RunParallelTasks(0, 4, [](size_t) { FAIL(); }));
}

TEST(ParallelTasks, AStopOrAFailureSkipsTheTasksNotYetStarted)
{
    std::atomic<int> ran {0};
    const bool complete = RunParallelTasks(
        1000, 1, [&](size_t) { ++ran; }, [&] { return ran < 3; });
    EXPECT_FALSE(complete);
    EXPECT_EQ(ran.load(), 3);

    // On one thread the order is fixed, so exactly the tasks up to the failing one start.
    // With helpers, tasks already taken may still finish; only the rethrow is certain.
    for (unsigned threads : {1u, 3u}) {
        std::atomic<int> started {0};
        try {
            RunParallelTasks(1000, threads, [&](size_t i) {
                ++started;
                if (i == 5)
                    throw std::runtime_error("task 5 failed");
            });
            ADD_FAILURE() << "the failure was not rethrown on " << threads << " threads";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "task 5 failed");
        }
        if (threads == 1) {
            EXPECT_EQ(started.load(), 6);
        }
    }
}

TEST(LargeBuffer, StartsZeroedAndReleasedPagesReadAsZero)
{
    for (size_t size : {size_t(1000), size_t(16) << 20}) {
        LargeBuffer buffer(size);
        ASSERT_EQ(buffer.size(), size);
        EXPECT_TRUE(
            std::all_of(buffer.data(), buffer.data() + size, [](uint8_t b) { return b == 0; }));
        std::fill(buffer.data(), buffer.data() + size, uint8_t(7));
        buffer.release(0, size / 2);
        // Only whole pages go back; the rest keeps its data.
        EXPECT_EQ(buffer.data()[size - 1], 7);
        EXPECT_TRUE(buffer.data()[0] == 0 || size < (size_t(4) << 20));
        LargeBuffer moved = std::move(buffer);
        EXPECT_EQ(moved.size(), size);
        EXPECT_TRUE(buffer.empty());
    }
}

} // namespace
