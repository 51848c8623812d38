/*
 * Runs real threads against a shared MemoryBudget and watches from outside whether a reservation
 * waits until there is room. Each worker holds its Reservation for the length of its lambda, and
 * atomic counters beside the budget record what was held at the same time. A second, smaller
 * budget shows one waiting thread step by step, and the last test compares the default limit with
 * the physical memory that sysconf reports.
 */
#include "convert/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pelmora;

namespace {

// Many workers with reservations of different sizes: the reserved total never passes the
// limit, and a reservation larger than the whole limit still gets its turn, alone.
TEST(MemoryBudget, ReservationsWaitRatherThanPassTheLimit)
{
    MemoryBudget budget(100);
    std::atomic<uint64_t> inUse {0};
    std::atomic<uint64_t> mostInUse {0};
    std::atomic<int> alongsideHuge {0};
    std::atomic<bool> hugeRunning {false};
    const uint64_t sizes[] = {60, 30, 50, 250, 10, 40, 70, 20};
    std::vector<std::thread> workers;
    for (uint64_t size : sizes)
        workers.emplace_back([&, size] {
            MemoryBudget::Reservation reservation = budget.reserve(size);
            const uint64_t now = inUse += size;
            uint64_t seen = mostInUse.load();
            // A failed exchange reloads seen, so the loop ends once this total is stored or a
            // larger one is already there. 250 is left out because it passes 100 by design.
            while (size != 250 && now > seen && !mostInUse.compare_exchange_weak(seen, now)) { }
            if (size == 250)
                hugeRunning = true;
            else if (hugeRunning)
                ++alongsideHuge;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (size == 250)
                hugeRunning = false;
            // The flag and the counter are put back before reservation goes out of scope, so the
            // next worker let in does not count this one.
            inUse -= size;
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(alongsideHuge.load(), 0);
    EXPECT_EQ(budget.peak(), 250u);
    EXPECT_LE(mostInUse.load(), 100u) << "the other reservations passed the limit together";
    MemoryBudget small(100);
    auto a = small.reserve(60);
    std::atomic<bool> second {false};
    std::thread waiter([&] {
        auto b = small.reserve(50);
        second = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second.load()) << "60 + 50 passed a limit of 100";
    // Assigning an empty Reservation gives the 60 back; without it the waiter would stay blocked
    // and join would not return.
    a = MemoryBudget::Reservation();
    waiter.join();
    EXPECT_TRUE(second.load());
    EXPECT_EQ(small.peak(), 60u);
}

TEST(MemoryBudget, TheDefaultIsAShareOfWhatTheMachineHas)
{
    const uint64_t limit = MemoryBudget::defaultLimit();
    EXPECT_GE(limit, 256ull << 20);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    EXPECT_LT(limit, uint64_t(pages) * uint64_t(size));
}

} // namespace
