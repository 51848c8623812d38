/*
 * Splits index ranges across short-lived threads, and passes page hints for large buffers to the
 * system after trimming them to whole pages.
 */
#include "rawlib/rawlib_bands.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define RAWLIB_HAVE_MADVISE 1
#endif

namespace rawlib {

void forEachBand(size_t count, const std::function<void(size_t, size_t)>& body)
{
    if (count == 0)
        return;
    // hardware_concurrency() may answer 0, which also ends up as two bands here.
    const size_t cores = std::max(2u, std::thread::hardware_concurrency());
    const size_t bands = std::min(cores, count);
    // Neighbouring bands share an edge, so no item is lost or done twice: 10 items in 4 bands
    // start at 0, 2, 5 and 7.
    auto start = [&](size_t band) { return count * band / bands; };
    std::vector<std::thread> helpers;
    for (size_t band = 1; band < bands; ++band) {
        try {
            helpers.emplace_back(body, start(band), start(band + 1));
        } catch (...) {
            body(start(band), start(band + 1)); // no thread to be had: do it here
        }
    }
    body(0, start(1));
    for (std::thread& helper : helpers)
        helper.join();
}

namespace {

#if RAWLIB_HAVE_MADVISE
void advise(void* begin, size_t length, size_t unit, int advice)
{
    const auto first = reinterpret_cast<uintptr_t>(begin);
    // Rounds inward, because a partly covered page also holds someone else's bytes, which
    // MADV_DONTNEED would drop. With unit 4096, begin 5000 and length 10000, only 8192 to 12288 is
    // advised.
    const uintptr_t start = (first + unit - 1) / unit * unit;
    const uintptr_t end = (first + length) / unit * unit;
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, advice);
}
#endif

} // namespace

void releasePages(void* begin, size_t length)
{
#if RAWLIB_HAVE_MADVISE
    advise(begin, length, static_cast<size_t>(sysconf(_SC_PAGESIZE)), MADV_DONTNEED);
#else
    (void)begin;
    (void)length;
#endif
}

void adviseHugePages(void* begin, size_t length)
{
#if RAWLIB_HAVE_MADVISE && defined(MADV_HUGEPAGE)
    advise(begin, length, size_t(2) << 20, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)length;
#endif
}

} // namespace rawlib
