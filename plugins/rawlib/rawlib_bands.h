#pragma once

#include <cstddef>
#include <functional>

namespace rawlib {

// Runs body(first, last) over [0, count) cut into one band per core (at least two when there
// is more than one item, so that band edges are always exercised), the first band on the
// calling thread. `body` must not throw.
void forEachBand(size_t count, const std::function<void(size_t first, size_t last)>& body);

// Memory hints for the big buffers: give the whole pages inside [begin, begin + length) back
// to the system (they read as zeros afterwards), or ask for huge pages there. Both do nothing
// where the system has no such thing.
void releasePages(void* begin, size_t length);
void adviseHugePages(void* begin, size_t length);

} // namespace rawlib
