#pragma once

// Test helpers that judge encoded strips with libtiff: the strips are wrapped into a TIFF file
// with libtiff's raw-strip writing and decoded back by libtiff's own codecs. Header-only, so
// only test executables that link TIFF::TIFF include it.

#include "tests/support/test_paths.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace pelmora::test {

struct TiffStripLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowsPerStrip = 0; // 0: one strip
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    int t4Options = -1; // written for compression 3 when not negative

    // Eight bits per sample: grey with one sample, RGB with three.
    static TiffStripLayout eightBit(
        uint32_t width, uint32_t height, uint16_t samples, uint16_t compression)
    {
        TiffStripLayout layout;
        layout.width = width;
        layout.height = height;
        layout.samplesPerPixel = samples;
        layout.photometric = samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        layout.compression = compression;
        return layout;
    }

    size_t rowBytes() const
    {
        return (static_cast<size_t>(width) * bitsPerSample * samplesPerPixel + 7) / 8;
    }
    uint32_t stripRows() const { return rowsPerStrip == 0 ? height : rowsPerStrip; }
    uint32_t stripCount() const { return (height + stripRows() - 1) / stripRows(); }
};

// What libtiff made of the strips: every row of the image, or the first complaint.
struct LibtiffDecoded {
    std::string error;
    std::vector<uint8_t> rows;
};

namespace detail {

inline std::string& libtiffComplaint()
{
    static std::string text;
    return text;
}

inline void collectLibtiffError(const char* module, const char* format, va_list args)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    if (libtiffComplaint().empty())
        libtiffComplaint() = std::string(module != nullptr ? module : "libtiff") + ": " + message;
}

inline void ignoreLibtiffWarning(const char*, const char*, va_list)
{
}

inline bool writeStrips(const std::string& path, const TiffStripLayout& layout,
    const std::vector<std::vector<uint8_t>>& strips)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, layout.fillOrder);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.stripRows());
    if (layout.t4Options >= 0)
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, static_cast<uint32_t>(layout.t4Options));
    bool ok = true;
    for (size_t i = 0; i < strips.size() && ok; ++i) {
        auto* data = const_cast<uint8_t*>(strips[i].data()); // libtiff's interface is not const
        ok = TIFFWriteRawStrip(
                 tiff, static_cast<uint32_t>(i), data, static_cast<tmsize_t>(strips[i].size()))
            == static_cast<tmsize_t>(strips[i].size());
    }
    TIFFClose(tiff);
    return ok;
}

} // namespace detail

// Wraps `strips` (one encoded buffer per strip) into a TIFF and decodes it with libtiff.
inline LibtiffDecoded decodeWithLibtiff(
    const TiffStripLayout& layout, const std::vector<std::vector<uint8_t>>& strips)
{
    LibtiffDecoded result;
    detail::libtiffComplaint().clear();
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(detail::collectLibtiffError);
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(detail::ignoreLibtiffWarning);
    TempDir dir;
    const std::string path = (dir / "strips.tif").string();
    if (strips.size() != layout.stripCount())
        result.error = "strip count differs from the layout";
    else if (!detail::writeStrips(path, layout, strips))
        result.error = "libtiff could not write the strips: " + detail::libtiffComplaint();
    TIFF* tiff = result.error.empty() ? TIFFOpen(path.c_str(), "r") : nullptr;
    if (tiff != nullptr) {
        result.rows.resize(layout.rowBytes() * layout.height);
        size_t offset = 0;
        for (uint32_t strip = 0; strip < layout.stripCount() && result.error.empty(); ++strip) {
            const uint32_t rows
                = std::min(layout.stripRows(), layout.height - strip * layout.stripRows());
            const auto want = static_cast<tmsize_t>(rows * layout.rowBytes());
            const tmsize_t got
                = TIFFReadEncodedStrip(tiff, strip, result.rows.data() + offset, want);
            if (got != want || !detail::libtiffComplaint().empty())
                result.error = "strip " + std::to_string(strip) + ": " + detail::libtiffComplaint();
            offset += static_cast<size_t>(want);
        }
        TIFFClose(tiff);
    } else if (result.error.empty()) {
        result.error = "libtiff could not open the file: " + detail::libtiffComplaint();
    }
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
    return result;
}

// Bytes with the character of real image rows: smooth stretches, noise, runs and repeats.
inline std::vector<uint8_t> variedBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        const size_t length = 1 + random() % 600;
        const uint8_t base = static_cast<uint8_t>(random());
        switch (random() % 4) {
        case 0: // noise
            for (size_t i = 0; i < length; ++i)
                bytes.push_back(static_cast<uint8_t>(random()));
            break;
        case 1: // a run
            bytes.insert(bytes.end(), length, base);
            break;
        case 2: // a gradient with a little noise
            for (size_t i = 0; i < length; ++i)
                bytes.push_back(static_cast<uint8_t>(base + i / 3 + random() % 3));
            break;
        default: // a repeat of something earlier
            if (bytes.size() > length) {
                const size_t from = random() % (bytes.size() - length);
                for (size_t i = 0; i < length; ++i)
                    bytes.push_back(bytes[from + i]);
            }
        }
    }
    bytes.resize(count);
    return bytes;
}

} // namespace pelmora::test
