#pragma once

// Helpers of the batch tests: a listener that keeps everything a run reports, and small
// sources written by the program's own writers.
#include "convert/batch_listener.h"
#include "imaging/image_io.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace pelmora::test {

class RecordingListener final : public BatchListener {
public:
    void logLine(const std::string& line) override { lines.push_back(line); }
    void stepProgress(int percent) override
    {
        std::lock_guard lock(mutex);
        maxPercent = std::max(maxPercent, percent);
    }
    void filesDone(int done, int total) override
    {
        lastDone = done;
        lastTotal = total;
    }
    void fileReported(const BatchFileReport& report) override { reports.push_back(report); }

    std::vector<std::string> lines;
    std::vector<BatchFileReport> reports;
    std::mutex mutex;
    int maxPercent = -1;
    int lastDone = 0;
    int lastTotal = 0;
};

// A JPEG of width x height with a colour ramp, and camera EXIF when `camera` is given.
inline void writeCameraJpeg(const std::filesystem::path& path, int width, int height,
    const std::string& camera = "", uint8_t tint = 90)
{
    TImageIO io;
    io.Bitmap().Allocate(width, height, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            io.Bitmap().SetPixelRGB(x, y,
                CreateRGB(static_cast<uint8_t>(x * 255 / width),
                    static_cast<uint8_t>(y * 255 / height), tint));
    TIOParamsVals& p = io.Params();
    p.JPEG_QUALITY = 90;
    if (!camera.empty()) {
        p.EXIF_HASEXIF = true;
        p.EXIF_MAKE = "Nikon";
        p.EXIF_MODEL = camera;
        p.EXIF_DATETIMEORIGINAL = "2023:11:02 09:15:42";
        p.EXIF_EXIFIMAGEWIDTH = width;
        p.EXIF_EXIFIMAGEHEIGHT = height;
    }
    io.SaveToFileJpeg(path.string());
}

} // namespace pelmora::test
