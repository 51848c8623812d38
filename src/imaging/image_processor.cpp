/*
 * Wraps the free image operations for one caller-owned bitmap. An operation sent through run first
 * stores an undo copy if AutoUndo is set, then gets a progress record tied to the handler and the
 * shared abort flag. There is one undo slot, so each recorded copy replaces the one before.
 */
#include "imaging/image_processor.h"

namespace pelmora {

namespace {

void forwardProgress(void* sender, int percent)
{
    auto* handler = static_cast<TIEImageProcessor::ProgressHandler*>(sender);
    if (*handler)
        (*handler)(percent);
}

// The lowest byte is red: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
TRGB colourFromInt(int value)
{
    const auto v = static_cast<uint32_t>(value);
    return CreateRGB(static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF),
        static_cast<uint8_t>((v >> 16) & 0xFF));
}

} // namespace

TIEImageProcessor::TIEImageProcessor(TIEBitmap& bitmap)
    : m_bitmap(bitmap)
{
}

// The copy is taken before `op` starts, so Undo can still bring the picture back when `op` throws
// halfway. `op` runs before this returns, which lets the callers' lambdas capture their arguments
// by reference.
void TIEImageProcessor::run(const std::function<void(TProgressRec&)>& op)
{
    if (AutoUndo)
        SaveUndo();
    TProgressRec progress;
    progress.fOnProgress = forwardProgress;
    progress.Sender = &m_onProgress;
    progress.Aborting = m_aborting;
    progress.report(0);
    op(progress);
}

void TIEImageProcessor::ConvertTo24Bit()
{
    // Leaving before run keeps the existing undo copy when there is nothing to convert.
    if (m_bitmap.IsEmpty() || m_bitmap.PixelFormat() == TIEPixelFormat::ie24RGB)
        return;
    run([&](TProgressRec& p) {
        m_bitmap.ConvertTo24Bit();
        p.report(100);
    });
}

void TIEImageProcessor::Rotate(double angle, bool antialias, TIEAntialiasMode mode, int background)
{
    // Any negative value selects Background, not just -1.
    const TRGB fill = background < 0 ? Background : colourFromInt(background);
    run([&](TProgressRec& p) { IERotate(m_bitmap, angle, antialias, mode, fill, p); });
}

void TIEImageProcessor::Resample(int width, int height)
{
    run([&](TProgressRec& p) { IEResample(m_bitmap, width, height, p); });
}

void TIEImageProcessor::WhiteBalance_AutoWhite()
{
    run([&](TProgressRec& p) { IEWhiteBalanceAutoWhite(m_bitmap, p); });
}

void TIEImageProcessor::ConvertToGray()
{
    run([&](TProgressRec& p) { IEConvertToGray(m_bitmap, p); });
}

void TIEImageProcessor::Sharpen(int intensity, int neighbourhood)
{
    run([&](TProgressRec& p) { IESharpen(m_bitmap, intensity, neighbourhood, p); });
}

void TIEImageProcessor::Contrast(double value)
{
    run([&](TProgressRec& p) { IEContrast(m_bitmap, value, p); });
}

void TIEImageProcessor::AdjustTint(double degrees)
{
    run([&](TProgressRec& p) { IEAdjustTint(m_bitmap, degrees, p); });
}

void TIEImageProcessor::GammaCorrect(double gamma, unsigned channels)
{
    run([&](TProgressRec& p) { IEGammaCorrect(m_bitmap, gamma, channels, p); });
}

void TIEImageProcessor::Clear(TRGB colour)
{
    if (m_bitmap.IsEmpty())
        return;
    IEEnsure24Bit(m_bitmap);
    m_bitmap.Fill(colour);
}

void TIEImageProcessor::SaveUndo()
{
    m_undo = std::make_unique<TIEBitmap>(m_bitmap);
}

void TIEImageProcessor::Undo()
{
    if (m_undo == nullptr)
        return;
    // Assigns into the caller's bitmap, then empties the slot, so CanUndo turns false and a second
    // Undo does nothing.
    m_bitmap = std::move(*m_undo);
    m_undo.reset();
}

} // namespace pelmora
