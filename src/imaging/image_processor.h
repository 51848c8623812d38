#pragma once

#include "core/ie_bitmap.h"
#include "core/progress_rec.h"
#include "imaging/image_ops.h"

#include <functional>
#include <memory>

namespace pelmora {

// The image operations of a view, over a bitmap it does not own, with one level of undo: with
// AutoUndo on (the default) every operation first records the picture as it was, and Undo
// brings that state back once.
class TIEImageProcessor {
public:
    using ProgressHandler = std::function<void(int percent)>;

    explicit TIEImageProcessor(TIEBitmap& bitmap);

    void ConvertTo24Bit();
    // angle in degrees, counter-clockwise; background -1 means the processor's Background
    // colour, otherwise 0xBBGGRR.
    void Rotate(double angle, bool antialias = true,
        TIEAntialiasMode mode = TIEAntialiasMode::ierBicubic, int background = -1);
    // Lanczos resampling to width x height (IEResample).
    void Resample(int width, int height);
    void WhiteBalance_AutoWhite();
    void ConvertToGray();
    void Sharpen(int intensity = 10, int neighbourhood = 4);
    void Contrast(double value);
    void AdjustTint(double degrees);
    void GammaCorrect(double gamma, unsigned channels = iecRGB);
    // Fills the picture with `colour`; its size stays.
    void Clear(TRGB colour);

    void SaveUndo();
    // Restores the state recorded before the last operation; nothing when none is recorded.
    void Undo();
    void ClearUndo() { m_undo.reset(); }
    bool CanUndo() const { return m_undo != nullptr; }

    bool AutoUndo = true;
    TRGB Background = CreateRGB(255, 255, 255);
    void SetOnProgress(ProgressHandler handler) { m_onProgress = std::move(handler); }
    // An abort flag the operations' callers may share (may be null).
    void SetAborting(bool* flag) { m_aborting = flag; }

private:
    // Records undo when asked and runs `op` with a progress record.
    void run(const std::function<void(TProgressRec&)>& op);

    TIEBitmap& m_bitmap;
    std::unique_ptr<TIEBitmap> m_undo;
    ProgressHandler m_onProgress;
    bool* m_aborting = nullptr;
};

} // namespace pelmora
