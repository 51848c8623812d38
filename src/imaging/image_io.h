#pragma once

#include "core/ie_bitmap.h"
#include "core/progress_rec.h"
#include "metadata/io_params_vals.h"

#include <functional>
#include <string>

namespace pelmora {

class TIEStream;

// The load/save object of an image view: owns the picture and its parameters record. Loads go
// by the file name's extension through the format registry; saves go through the JPEG, TIFF,
// WebP and AVIF writers with the record's options. Not thread-safe: one thread at a time, like the
// view.
class TImageIO final : public TIEParamsOwner {
public:
    using ProgressHandler = std::function<void(int percent)>;

    TImageIO();
    TImageIO(const TImageIO&) = delete;
    TImageIO& operator=(const TImageIO&) = delete;
    ~TImageIO() override = default;

    TIEBitmap& Bitmap() { return m_bitmap; }
    const TIEBitmap& Bitmap() const { return m_bitmap; }
    TIOParamsVals& Params() { return m_params; }
    const TIOParamsVals& Params() const { return m_params; }

    // Replaces the picture and fills the record from the file. Answers false when the file
    // cannot be read: LastError() then names the file and the reason, Aborting() is raised and
    // the picture is empty (never the previous file's picture nor a partial one).
    bool LoadFromFile(const std::string& path);
    // The same, throwing PelmoraError(CorruptData) with LastError() as the message.
    void LoadFromFileOrThrow(const std::string& path);
    // Loads from a stream with the reader of `fileType`.
    bool LoadFromStream(TIEStream& stream, int fileType);
    // Reads size, depth and metadata only; the picture is left as it is.
    bool ParamsFromFile(const std::string& path);

    // Write the picture with the record's options (the writers' failures are thrown).
    void SaveToFileJpeg(const std::string& path);
    void SaveToFileTIFF(const std::string& path);
    void SaveToFileWebP(const std::string& path);
    void SaveToFileAVIF(const std::string& path);

    const std::string& LastError() const { return m_lastError; }
    // The abort flag shared with readers and writers: raised by a failed load or a short write;
    // a caller may raise it to stop work in progress.
    bool Aborting() const { return m_aborting; }
    void SetAborting(bool value) { m_aborting = value; }
    void SetOnProgress(ProgressHandler handler) { m_onProgress = std::move(handler); }

    // TIEParamsOwner
    const TIEBitmap* OwnerBitmap() const override { return &m_bitmap; }

private:
    TProgressRec progressRec();
    bool finishLoad(bool ok, std::string message);

    TIEBitmap m_bitmap;
    TIOParamsVals m_params;
    bool m_aborting = false;
    std::string m_lastError;
    ProgressHandler m_onProgress;
};

} // namespace pelmora
