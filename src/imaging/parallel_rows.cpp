/*
 * Splits rows into contiguous bands, runs them on the calling thread and on new threads, and
 * passes failures back to the caller. Only the band that starts at row 0 touches the shared
 * progress state, so it needs no lock.
 */
#include "imaging/parallel_rows.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace pelmora {

namespace {

constexpr int64_t kMinPixelsPerBand = 1 << 16;

int bandCount(int height, int64_t pixelsPerRow)
{
    // hardware_concurrency() may return 0 when the count is unknown.
    const int cores
        = static_cast<int>(std::max(1u, std::min(std::thread::hardware_concurrency(), 8u)));
    const int64_t total = static_cast<int64_t>(height) * std::max<int64_t>(1, pixelsPerRow);
    const int64_t bySize = std::max<int64_t>(1, total / kMinPixelsPerBand);
    return static_cast<int>(std::min<int64_t>({cores, bySize, std::max(1, height)}));
}

} // namespace

void IEParallelRows(
    int height, int64_t pixelsPerRow, const std::function<void(int y0, int y1)>& body)
{
    if (height <= 0)
        return;
    const int bands = bandCount(height, pixelsPerRow);
    if (bands == 1) {
        body(0, height);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<size_t>(bands));
    std::vector<std::thread> workers;
    // Ten rows in three bands start at 0, 3 and 6 and end at 10, with no gap or overlap.
    auto bandStart
        = [&](int b) { return static_cast<int>(static_cast<int64_t>(height) * b / bands); };
    for (int b = 1; b < bands; ++b) {
        workers.emplace_back([&, b] {
            try {
                body(bandStart(b), bandStart(b + 1));
            } catch (...) {
                // An exception leaving a thread would end the program, so each band stores its own
                // in a separate slot.
                errors[static_cast<size_t>(b)] = std::current_exception();
            }
        });
    }
    try {
        body(0, bandStart(1));
    } catch (...) {
        errors[0] = std::current_exception();
    }
    // All threads are joined before rethrowing, because they use locals of this function.
    for (std::thread& t : workers)
        t.join();
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

TIEBandProgress::TIEBandProgress(TProgressRec& progress)
    : m_progress(progress)
{
}

void TIEBandProgress::rowDone(int y0, int y1, int y)
{
    if (y0 != 0 || y1 <= 0)
        return; // a worker's band: stay silent
    // The first band's progress stands for the whole job.
    const int percent = static_cast<int>(static_cast<int64_t>(y + 1) * 100 / y1);
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        m_progress.report(percent);
    }
}

} // namespace pelmora
