/*
 * Keeps a total of reserved bytes under one mutex and makes callers wait on a condition variable
 * until their request fits. reserve() hands out a movable object that owns its bytes, and the
 * destructor gives them back through release(), which wakes the waiters. That object holds a plain
 * pointer, so the budget must outlive it.
 */
#include "convert/memory_budget.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

namespace pelmora {

namespace {

// The rest of the program (the window, thumbnails, the libraries) keeps a quarter.
constexpr uint64_t kShareNumerator = 3;
constexpr uint64_t kShareDenominator = 4;
constexpr uint64_t kMinimumLimit = 256ull << 20;

// MemAvailable of /proc/meminfo (the kernel's estimate of what can be used without swapping),
// 0 when it cannot be read.
uint64_t availableFromMeminfo()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (!line.starts_with("MemAvailable:"))
            continue;
        std::istringstream fields(line.substr(13));
        uint64_t kib = 0;
        fields >> kib;
        return kib * 1024;
    }
    return 0;
}

// What a container's memory limit leaves, when there is one (cgroup v2; "max" means none).
uint64_t controlGroupRoom()
{
    std::ifstream maxFile("/sys/fs/cgroup/memory.max");
    std::ifstream currentFile("/sys/fs/cgroup/memory.current");
    uint64_t limit = 0;
    uint64_t current = 0;
    // Reading a number fails both for a missing file and for the word "max", so either gives 0,
    // meaning no limit.
    if (!(maxFile >> limit))
        return 0;
    currentFile >> current;
    // A full group gives 1, because defaultLimit() would take 0 for no limit at all.
    return limit > current ? limit - current : 1;
}

uint64_t physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

} // namespace

MemoryBudget::MemoryBudget(uint64_t limit)
    : m_limit(limit)
{
}

MemoryBudget::Reservation MemoryBudget::reserve(uint64_t bytes)
{
    std::unique_lock lock(m_mutex);
    // With a limit of 100 and 60 reserved, a request for 40 passes and one for 41 waits.
    m_freed.wait(lock, [&] { return m_reserved == 0 || m_reserved + bytes <= m_limit; });
    m_reserved += bytes;
    m_peak = std::max(m_peak, m_reserved);
    return Reservation(this, bytes);
}

void MemoryBudget::release(uint64_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_reserved -= bytes;
    }
    // Waiters ask for different sizes, so waking just one could pick a request that still does not
    // fit while another would.
    m_freed.notify_all();
}

uint64_t MemoryBudget::peak() const
{
    std::lock_guard lock(m_mutex);
    return m_peak;
}

uint64_t MemoryBudget::defaultLimit()
{
    uint64_t available = availableFromMeminfo();
    if (available == 0)
        available = physicalMemory() / 2;
    if (const uint64_t group = controlGroupRoom(); group > 0)
        available = available == 0 ? group : std::min(available, group);
    // Dividing first keeps the product within 64 bits; 8 GiB available gives a limit of 6 GiB.
    return std::max(kMinimumLimit, available / kShareDenominator * kShareNumerator);
}

MemoryBudget::Reservation::Reservation(MemoryBudget* budget, uint64_t bytes)
    : m_budget(budget)
    , m_bytes(bytes)
{
}

// The moved-from object is left without a budget, so its destructor returns nothing and the bytes
// are given back once.
MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_bytes(std::exchange(other.m_bytes, 0))
{
}

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept
{
    if (this != &other) {
        // The bytes held so far go back first; once overwritten, they would stay counted as
        // reserved.
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

MemoryBudget::Reservation::~Reservation()
{
    release();
}

void MemoryBudget::Reservation::release()
{
    if (m_budget != nullptr)
        m_budget->release(m_bytes);
    m_budget = nullptr;
    m_bytes = 0;
}

} // namespace pelmora
