#pragma once

#include "core/ie_bitmap.h"
#include "core/progress_rec.h"
#include "imaging/ie_file_format_registry.h"
#include "metadata/io_params_vals.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

class TIEStream;

// Limits every reader applies before allocating, whatever a file claims.
inline constexpr uint64_t kIEMaxReadPixels = uint64_t(1) << 28;     // 268 MP
inline constexpr uint64_t kIEMaxWholeFileBytes = uint64_t(1) << 30; // files read into memory

// Throws PelmoraError(TooLarge) for dimensions that are empty, negative or over the limits.
void IECheckReadDimensions(int64_t width, int64_t height);

// The whole stream from its start, refused above kIEMaxWholeFileBytes.
std::vector<uint8_t> IEReadWholeStream(TIEStream& stream);

// Fills the geometry fields every reader reports.
void IESetReadGeometry(
    TIOParamsVals& params, int width, int height, int bitsPerSample, int samplesPerPixel);

// Keeps percentages moving while rows are produced; honours the abort flag.
class TIERowProgress {
public:
    TIERowProgress(TProgressRec& progress, int rows);
    // Reports row `y` done; answers false when the caller asked to abort.
    bool row(int y);

private:
    TProgressRec& m_progress;
    int m_rows;
    int m_lastPercent = -1;
};

} // namespace pelmora
