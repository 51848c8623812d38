#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pelmora {

// The memory that the workers of a run share. A worker reserves what its file will need before
// it starts and waits while that would take the reserved total past the limit, so that large
// files are converted one after another instead of all at once. A file that needs more than the
// whole limit runs when nothing else is reserved: it waits, but it is never refused.
// Thread-safe.
class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t limit);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Gives its bytes back when it goes.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();
        uint64_t bytes() const { return m_bytes; }

    private:
        friend class MemoryBudget;
        Reservation(MemoryBudget* budget, uint64_t bytes);
        void release();
        MemoryBudget* m_budget = nullptr;
        uint64_t m_bytes = 0;
    };

    // Blocks until `bytes` fit (or nothing else is reserved).
    Reservation reserve(uint64_t bytes);

    uint64_t limit() const { return m_limit; }
    // The most that was reserved at one time.
    uint64_t peak() const;

    // A share of the memory that is available now: what the system reports as available (less
    // under a smaller control-group limit), minus a reserve for the rest of the program.
    static uint64_t defaultLimit();

private:
    void release(uint64_t bytes);

    const uint64_t m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    uint64_t m_reserved = 0;
    uint64_t m_peak = 0;
};

} // namespace pelmora
