/*
 * Decodes the first directory of a TIFF into 16-bit samples and counts the distinct pixels or
 * values among them. The decoder reads the tags, sets the JPEG colour mode, turns down layouts it
 * cannot read by scanline, and then reads row by row. ok becomes true only after the last row; on
 * an earlier return error says why, and the fields read so far stay filled.
 */
#include "tests/support/libtiff_decode.h"

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>

namespace pelmora::test {

namespace {

// Lets unique_ptr close the handle on every return path.
struct Closer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

} // namespace

size_t LibtiffPicture::distinctPixels() const
{
    std::unordered_set<uint64_t> seen;
    const size_t n = samplesPerPixel;
    // A key holds at most four 16-bit samples, so a picture with none or more than four per pixel
    // answers 0.
    for (size_t i = 0; n > 0 && n <= 4 && i + n <= samples.size(); i += n) {
        uint64_t key = 0;
        for (size_t c = 0; c < n; ++c)
            key = (key << 16) | samples[i + c];
        seen.insert(key);
    }
    return seen.size();
}

size_t LibtiffPicture::distinctValues(int channel) const
{
    std::set<uint16_t> seen;
    // channel must be below samplesPerPixel, or the walk starts inside a later pixel.
    for (size_t i = static_cast<size_t>(channel); i < samples.size(); i += samplesPerPixel)
        seen.insert(samples[i]);
    return seen.size();
}

LibtiffPicture decodeWithLibtiff(const std::filesystem::path& file)
{
    LibtiffPicture p;
    std::unique_ptr<TIFF, Closer> tif(TIFFOpen(file.c_str(), "r"));
    if (!tif) {
        p.error = "libtiff cannot open " + file.string();
        return p;
    }
    TIFF* t = tif.get();
    uint16_t planar = PLANARCONFIG_CONTIG;
    // A missing tag leaves the field at its initial value here, while the Defaulted calls fill in
    // the TIFF default.
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.samplesPerPixel);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &p.compression);
    // Only the codecs that difference samples know the tag.
    if (p.compression == COMPRESSION_LZW || p.compression == COMPRESSION_ADOBE_DEFLATE
        || p.compression == COMPRESSION_DEFLATE)
        TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &p.predictor);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &p.photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    uint32_t profileSize = 0;
    const uint8_t* profile = nullptr;
    // The profile bytes belong to libtiff, so they are copied before the handle closes.
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile != nullptr)
        p.profile.assign(profile, profile + profileSize);
    uint16_t extraCount = 0;
    const uint16_t* extra = nullptr;
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extra != nullptr)
        p.extraSamples.assign(extra, extra + extraCount);
    // JPEG data decodes to RGB rows only when asked to.
    if (p.compression == COMPRESSION_JPEG && p.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (planar != PLANARCONFIG_CONTIG || TIFFIsTiled(t)
        || (p.bitsPerSample != 8 && p.bitsPerSample != 16)) {
        p.error = "layout not handled by the test decoder";
        return p;
    }
    const size_t perRow = static_cast<size_t>(p.width) * p.samplesPerPixel;
    // Asked for only after the JPEG colour mode is set, because that mode can change the size of a
    // decoded row.
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(t)));
    p.samples.reserve(perRow * p.height);
    for (uint32_t y = 0; y < p.height; ++y) {
        if (TIFFReadScanline(t, row.data(), y, 0) < 0) {
            p.error = "libtiff cannot decode row " + std::to_string(y);
            return p;
        }
        for (size_t i = 0; i < perRow; ++i) {
            if (p.bitsPerSample == 16) {
                uint16_t v;
                std::memcpy(&v, row.data() + 2 * i, 2); // libtiff hands over native order
                p.samples.push_back(v);
            } else {
                // 257 spreads 0..255 over the full 0..65535: 128 becomes 32896 (0x8080).
                p.samples.push_back(static_cast<uint16_t>(row[i] * 257));
            }
        }
    }
    p.ok = true;
    return p;
}

} // namespace pelmora::test
