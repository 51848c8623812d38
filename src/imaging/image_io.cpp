/*
 * Binds one picture, its parameter record, the abort flag and the progress handler to the loaders
 * and writers. Loads clear the flag, build a progress record over the members, run the loader and
 * end in finishLoad, which stores error text and flag together. Saves hand the same members to the
 * writers and let their exceptions pass.
 */
#include "imaging/image_io.h"

#include "codecs/avif_writer.h"
#include "codecs/jpeg_writer.h"
#include "codecs/tiff_writer.h"
#include "codecs/webp_writer.h"
#include "core/pelmora_error.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_loader.h"

namespace pelmora {

namespace {

// `sender` is the address of m_onProgress, set in progressRec, so an unset handler is found by the
// test here.
void forwardProgress(void* sender, int percent)
{
    auto* handler = static_cast<TImageIO::ProgressHandler*>(sender);
    if (*handler)
        (*handler)(percent);
}

} // namespace

TImageIO::TImageIO()
    : m_params(this)
{
}

// The record points into this object, so it must not outlive it; readers poll m_aborting through
// it while they run.
TProgressRec TImageIO::progressRec()
{
    TProgressRec rec;
    rec.fOnProgress = forwardProgress;
    rec.Sender = &m_onProgress;
    rec.Aborting = &m_aborting;
    return rec;
}

// Success clears the previous error; failure raises the abort flag even when nobody asked to stop.
bool TImageIO::finishLoad(bool ok, std::string message)
{
    m_lastError = ok ? std::string() : std::move(message);
    m_aborting = !ok;
    return ok;
}

bool TImageIO::LoadFromFile(const std::string& path)
{
    m_aborting = false;
    TProgressRec progress = progressRec();
    const TIEReadResult result = IELoadFile(path, m_bitmap, m_params, progress, TIEReadWhat::Image);
    return finishLoad(result.ok, result.message);
}

void TImageIO::LoadFromFileOrThrow(const std::string& path)
{
    if (!LoadFromFile(path))
        throw PelmoraError(ErrorCode::CorruptData, m_lastError);
}

bool TImageIO::LoadFromStream(TIEStream& stream, int fileType)
{
    m_aborting = false;
    const TIEFileFormatPtr format = IEFileFormatFromType(fileType);
    if (format == nullptr) {
        // The loader is not reached on this path, so the old picture has to be dropped here.
        m_bitmap.FreeImage();
        return finishLoad(
            false, "no format with file type " + std::to_string(fileType) + " is registered");
    }
    TProgressRec progress = progressRec();
    const TIEReadResult result
        = IELoadWithFormat(*format, stream, m_bitmap, m_params, progress, TIEReadWhat::Image);
    return finishLoad(result.ok, result.message);
}

// A failure is recorded as for a full load, but m_bitmap keeps its picture.
bool TImageIO::ParamsFromFile(const std::string& path)
{
    m_aborting = false;
    TProgressRec progress = progressRec();
    const TIEReadResult result
        = IELoadFile(path, m_bitmap, m_params, progress, TIEReadWhat::ParamsOnly);
    return finishLoad(result.ok, result.message);
}

void TImageIO::SaveToFileJpeg(const std::string& path)
{
    TProgressRec progress = progressRec();
    pelmora::SaveToFileJpeg(path, m_bitmap, m_params, progress);
}

void TImageIO::SaveToFileTIFF(const std::string& path)
{
    TProgressRec progress = progressRec();
    pelmora::SaveToFileTIFF(path, m_bitmap, m_params, progress);
}

void TImageIO::SaveToFileWebP(const std::string& path)
{
    TProgressRec progress = progressRec();
    pelmora::SaveToFileWebP(path, m_bitmap, m_params, progress);
}

void TImageIO::SaveToFileAVIF(const std::string& path)
{
    TProgressRec progress = progressRec();
    pelmora::SaveToFileAVIF(path, m_bitmap, m_params, progress);
}

} // namespace pelmora
