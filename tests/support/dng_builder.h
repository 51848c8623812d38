#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pelmora::test {

// A linear scene colour, 0 = black, 1 = full scale (the white a camera would just not clip).
struct DngColour {
    double r = 0;
    double g = 0;
    double b = 0;
};

struct DngRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    DngColour colour;
};

// What a generated DNG holds: a 16-bit RGGB Bayer mosaic of coloured rectangles, the camera's
// make, model and orientation, a few EXIF fields, optionally a JPEG preview in a sub-directory
// (what RAW decoders show as the embedded preview) and a small JPEG in IFD1 (the EXIF
// thumbnail).
//
// The simulated camera sees a neutral grey as `asShotNeutral` under the shot's light and as
// `daylightNeutral` under daylight (its colour matrix), so camera white balance renders greys
// neutral while daylight balance leaves a cast.
struct DngSpec {
    int width = 96;
    int height = 64;
    DngColour background {0.18, 0.18, 0.18};
    // When set, the background varies over the frame (a gradient, say) instead of being flat.
    std::function<DngColour(int x, int y)> backdrop;
    std::vector<DngRegion> regions; // later regions paint over earlier ones

    std::string make = "Pelmora";
    std::string model = "Test Camera";
    int orientation = 1; // TIFF orientation 1..8

    DngColour asShotNeutral {0.6, 1.0, 0.5};
    DngColour daylightNeutral {0.45, 1.0, 0.75};
    int blackLevel = 256;
    int whiteLevel = 16383;

    bool withPreview = true;
    int previewWidth = 0; // 0: the raw size
    int previewHeight = 0;
    int previewQuality = 92;
    bool withExifThumbnail = true; // 160 pixels wide, in IFD1
    // The mosaic's strip offset points far beyond the end of the file: a decoder finds the
    // header, the metadata and the previews, but no image data to develop.
    bool imageDataMissing = false;

    double exposureTime = 1.0 / 250;
    double fNumber = 5.6;
    int iso = 200;
    std::string dateTimeOriginal = "2024:05:06 07:08:09";
    int resolution = 300; // dots per inch
};

// The colour of the scene at (x, y).
DngColour sceneColour(const DngSpec& design, int x, int y);

// The scene as 8-bit sRGB rows (R, G, B), scaled to width x height: what the preview shows.
std::vector<uint8_t> renderScene(const DngSpec& design, int width, int height);

// Baseline JPEG of R, G, B rows.
std::vector<uint8_t> encodeJpeg(
    const std::vector<uint8_t>& rgb, int width, int height, int quality);

std::vector<uint8_t> buildDng(const DngSpec& design);
// A plain uncompressed RGB TIFF of R, G, B rows (for tests that need an ordinary image).
std::vector<uint8_t> buildRgbTiff(const std::vector<uint8_t>& rgb, int width, int height);
void writeDng(const std::filesystem::path& path, const DngSpec& design);

// A Canon CRW file's metadata as a CIFF heap: make, model, image description, the image size
// record and an embedded JPEG (the thumbnail). There is no raw data a decoder could develop.
struct CrwSpec {
    std::string make = "Canon";
    std::string model = "Canon EOS D60";
    std::string description = "Pelmora test shot";
    int width = 3072;
    int height = 2048;
    int thumbnailWidth = 160;
    int thumbnailHeight = 120;
};
std::vector<uint8_t> buildCrw(const CrwSpec& design);

// A scene most tests can use: grey background, a white patch big enough to set the white
// point, a saturated red and a mid-grey patch (their centres at redCentre / greyCentre).
DngSpec standardScene(int width = 96, int height = 64);
struct Point {
    int x;
    int y;
};
Point redCentre(const DngSpec& design);
Point greyCentre(const DngSpec& design);

} // namespace pelmora::test
