/*
 * Drives OrderedRunner with three callbacks: one makes the result for an index, one commits it,
 * and one takes results that will not be committed. Results are made by several workers but must
 * be committed by rising index, and a commit that returns false ends the run. The tests follow a
 * full run, a run ended by a commit, a run stopped from inside the work, and an empty one, and
 * compare the returned outcome with what the callbacks saw.
 */
#include "convert/ordered_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace pelmora;

namespace {

// Later indexes finish first, so an unordered runner would be caught.
std::string slowFirst(size_t i, size_t count)
{
    // With a count of 12, index 0 sleeps 24 ms and index 11 only 2 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * (count - i)));
    return "r" + std::to_string(i);
}

TEST(OrderedRunner, CommitsInIndexOrderWhateverTheFinishingOrder)
{
    for (unsigned workers : {1u, 2u, 4u}) {
        OrderedRunner<std::string> runner;
        std::vector<std::string> committed;
        auto outcome = runner.run(
            12, workers, [](size_t i) { return slowFirst(i, 12); },
            [&](size_t, std::string& r) {
                committed.push_back(r);
                return true;
            },
            [](size_t, std::string&) { ADD_FAILURE() << "nothing may be discarded"; });
        ASSERT_EQ(committed.size(), 12u) << workers;
        for (size_t i = 0; i < committed.size(); ++i)
            EXPECT_EQ(committed[i], "r" + std::to_string(i));
        EXPECT_EQ(outcome.committed, 12u);
        EXPECT_FALSE(outcome.endedByCommit);
        EXPECT_FALSE(outcome.stopped);
    }
}

TEST(OrderedRunner, AFailingCommitDiscardsEveryLaterResult)
{
    OrderedRunner<int> runner;
    std::vector<size_t> discarded;
    std::atomic<size_t> started {0};
    auto outcome = runner.run(
        50, 2,
        [&](size_t i) {
            // The work callback runs on several workers, hence the atomic counter.
            ++started;
            return static_cast<int>(i);
        },
        [](size_t i, int&) { return i != 3; }, [&](size_t i, int&) { discarded.push_back(i); });
    EXPECT_TRUE(outcome.endedByCommit);
    // The commit that returns false is counted too: indexes 0 to 3 make 4.
    EXPECT_EQ(outcome.committed, 4u);
    for (size_t i : discarded)
        EXPECT_GT(i, 3u);
    // Each started index ends up either committed or discarded, so nothing that was made gets
    // lost.
    EXPECT_EQ(discarded.size() + 4, started.load());
}

TEST(OrderedRunner, AStopCommitsWhatHadStartedAndNothingElse)
{
    OrderedRunner<int> runner;
    std::vector<int> committed;
    auto outcome = runner.run(
        100, 2,
        [&](size_t i) {
            if (i == 5)
                runner.requestStop();
            return static_cast<int>(i);
        },
        [&](size_t, int& r) {
            committed.push_back(r);
            return true;
        },
        [](size_t, int&) { ADD_FAILURE() << "a stop must not discard started work"; });
    EXPECT_TRUE(outcome.stopped);
    // Index 5 asks for the stop while it is being worked on, so it and the five indexes before it
    // had started and must be committed: at least 6.
    EXPECT_GE(committed.size(), 6u);
    EXPECT_LT(committed.size(), 100u);
    for (size_t i = 0; i < committed.size(); ++i)
        EXPECT_EQ(committed[i], static_cast<int>(i));
}

TEST(OrderedRunner, NothingToDoIsNoRun)
{
    OrderedRunner<int> runner;
    auto outcome = runner.run(
        0, 4, [](size_t) { return 0; }, [](size_t, int&) { return true; }, [](size_t, int&) {});
    EXPECT_EQ(outcome.committed, 0u);
}

} // namespace
