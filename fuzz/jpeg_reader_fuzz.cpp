// The JPEG reader's marker and header handling: every input is read as a JPEG file, metadata
// only, as a thumbnail and in full. Inputs whose header claims a large picture are only read
// for their parameters, so that each run stays quick.
#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "core/pelmora_error.h"
#include "core/progress_rec.h"
#include "imaging/jpeg_reader.h"
#include "metadata/io_params_vals.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int64_t kMaxDecodedPixels = int64_t(1) << 22;

void readOnce(
    const uint8_t* data, size_t size, pelmora::TIEReadWhat what, pelmora::TIOParamsVals& params)
{
    pelmora::TIEMemoryStream stream(data, size);
    pelmora::TIEBitmap bitmap;
    bool aborting = false;
    pelmora::TProgressRec progress;
    progress.Aborting = &aborting;
    try {
        pelmora::IEReadJpeg(stream, bitmap, params, progress, what);
    } catch (const pelmora::PelmoraError&) {
        // Refused sizes are an answer too.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pelmora::TIOParamsVals params;
    readOnce(data, size, pelmora::TIEReadWhat::ParamsOnly, params);
    if (static_cast<int64_t>(params.WIDTH) * params.HEIGHT > kMaxDecodedPixels)
        return 0;
    pelmora::TIOParamsVals thumbnailParams;
    readOnce(data, size, pelmora::TIEReadWhat::Thumbnail, thumbnailParams);
    pelmora::TIOParamsVals fullParams;
    fullParams.JPEG_ENABLEADJUSTORIENTATION = true;
    readOnce(data, size, pelmora::TIEReadWhat::Image, fullParams);
    return 0;
}
