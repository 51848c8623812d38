#pragma once

#include "core/progress_rec.h"

#include <functional>

namespace pelmora {

// Runs `body(y0, y1)` over [0, height) split into bands, one per core, the first band on the
// calling thread. Small jobs stay on the calling thread. Exceptions of any band are rethrown
// here once every band has finished.
void IEParallelRows(
    int height, int64_t pixelsPerRow, const std::function<void(int y0, int y1)>& body);

// Band-wise progress: only the calling thread's band reports, so callbacks never run on a
// worker thread. `rowDone(y)` is called by every band for each finished row.
class TIEBandProgress {
public:
    explicit TIEBandProgress(TProgressRec& progress);
    void rowDone(int y0, int y1, int y);
    void finish() const { m_progress.report(100); }

private:
    TProgressRec& m_progress;
    int m_lastPercent = -1;
};

} // namespace pelmora
