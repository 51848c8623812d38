#pragma once

// Helpers of the JPEG and TIFF writer tests: small bitmaps made by code, and independent
// decoders (libjpeg, libtiff) that judge what the writers produced.

#include "core/ie_bitmap.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <regex>
#include <sstream>
#include <string>
#include <tiffio.h>
#include <vector>

namespace pelmora::test {

// A 24-bit bitmap with smooth gradients in all three channels (JPEG-friendly) plus a few
// sharp-edged blocks.
inline TIEBitmap gradientBitmap(int width, int height)
{
    TIEBitmap bitmap(width, height, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixelRGB(x, y,
                CreateRGB(static_cast<uint8_t>(x * 255 / std::max(width - 1, 1)),
                    static_cast<uint8_t>(y * 255 / std::max(height - 1, 1)),
                    static_cast<uint8_t>((x + y) * 127 / std::max(width + height - 2, 1) + 64)));
    return bitmap;
}

// A 24-bit bitmap of pseudo-random pixels: compresses badly, so streams get long.
inline TIEBitmap noiseBitmap(int width, int height, uint32_t seed = 1)
{
    TIEBitmap bitmap(width, height, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (size_t i = 0; i < static_cast<size_t>(width) * 3; ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = static_cast<uint8_t>(seed >> 24);
        }
    }
    return bitmap;
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One marker segment of a JPEG stream, up to the first SOS and the SOS markers after it.
struct JpegMarker {
    uint8_t code = 0;
    std::vector<uint8_t> data; // without the length bytes; empty for SOI/EOI
};

// Every marker of the stream in order (scan data skipped), so tests can check the layout.
inline std::vector<JpegMarker> jpegMarkers(const std::vector<uint8_t>& jpeg)
{
    std::vector<JpegMarker> markers;
    size_t pos = 0;
    while (pos + 1 < jpeg.size()) {
        if (jpeg[pos] != 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t code = jpeg[pos + 1];
        if (code == 0x00 || code == 0xFF || (code >= 0xD0 && code <= 0xD7)) {
            pos += (code == 0xFF) ? 1 : 2;
            continue;
        }
        if (code == 0xD8 || code == 0xD9) {
            markers.push_back({code, {}});
            pos += 2;
            continue;
        }
        if (pos + 3 >= jpeg.size())
            break;
        const size_t length = (jpeg[pos + 2] << 8) | jpeg[pos + 3];
        markers.push_back({code,
            std::vector<uint8_t>(
                jpeg.begin() + pos + 4, jpeg.begin() + std::min(pos + 2 + length, jpeg.size()))});
        pos += 2 + length;
    }
    return markers;
}

inline int countMarkers(const std::vector<JpegMarker>& markers, uint8_t code)
{
    int n = 0;
    for (const JpegMarker& m : markers)
        n += m.code == code ? 1 : 0;
    return n;
}

// A decoded JPEG: components per pixel as the decoder delivers them (RGB for colour files).
struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> pixels;
    J_COLOR_SPACE jpegColorSpace = JCS_UNKNOWN;
    bool progressive = false;
};

inline DecodedJpeg decodeJpeg(const std::vector<uint8_t>& jpeg)
{
    DecodedJpeg out;
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    out.jpegColorSpace = cinfo.jpeg_color_space;
    out.progressive = cinfo.progressive_mode;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.components = cinfo.output_components;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * out.components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data()
            + static_cast<size_t>(cinfo.output_scanline) * out.width * out.components;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// The largest per-channel difference between the bitmap's colours and decoded R,G,B pixels.
inline int maxRgbError(const TIEBitmap& bitmap, const std::vector<uint8_t>& rgb, int components = 3)
{
    int worst = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TRGB c = bitmap.GetPixelRGB(x, y);
            const uint8_t* p
                = rgb.data() + (static_cast<size_t>(y) * bitmap.Width() + x) * components;
            worst = std::max(
                {worst, std::abs(p[0] - c.r), std::abs(p[1] - c.g), std::abs(p[2] - c.b)});
        }
    return worst;
}

// libtiff warnings and errors are collected instead of printed.
struct TiffMessages {
    std::vector<std::string> lines;
    static TiffMessages& current()
    {
        static TiffMessages messages;
        return messages;
    }
    static void handler(const char* module, const char* fmt, va_list ap)
    {
        char text[1024];
        std::vsnprintf(text, sizeof text, fmt, ap);
        current().lines.push_back(std::string(module != nullptr ? module : "") + ": " + text);
    }
    static void install()
    {
        TIFFSetWarningHandler(handler);
        TIFFSetErrorHandler(handler);
        current().lines.clear();
    }
};

// Every page of a TIFF file as libtiff renders it (ABGR packed, top row first).
struct TiffPage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> rgba;
    uint8_t r(uint32_t x, uint32_t y) const { return TIFFGetR(rgba[y * width + x]); }
    uint8_t g(uint32_t x, uint32_t y) const { return TIFFGetG(rgba[y * width + x]); }
    uint8_t b(uint32_t x, uint32_t y) const { return TIFFGetB(rgba[y * width + x]); }
    uint8_t a(uint32_t x, uint32_t y) const { return TIFFGetA(rgba[y * width + x]); }
};

inline std::vector<TiffPage> readTiffPages(const std::filesystem::path& path)
{
    std::vector<TiffPage> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr)
        return pages;
    do {
        TiffPage page;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
        page.rgba.resize(size_t {page.width} * page.height);
        if (TIFFReadRGBAImageOriented(
                tif, page.width, page.height, page.rgba.data(), ORIENTATION_TOPLEFT, 0)
            != 1)
            page.rgba.clear();
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

// The decoded scanlines of the first page (samples as stored, after libtiff's decompression
// and predictor).
inline std::vector<std::vector<uint8_t>> readTiffScanlines(const std::filesystem::path& path)
{
    std::vector<std::vector<uint8_t>> rows;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr)
        return rows;
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    const tmsize_t size = TIFFScanlineSize(tif);
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(size));
        if (TIFFReadScanline(tif, row.data(), y, 0) != 1)
            break;
        rows.push_back(std::move(row));
    }
    TIFFClose(tif);
    return rows;
}

// Output of `tiffinfo` for the file (all pages), or "" without the program.
inline std::string tiffinfo(const std::filesystem::path& path)
{
    return runCommand("tiffinfo " + shellQuote(path.string()) + " 2>&1");
}

// Complaints that say nothing about this writer: libtiff's notice on every old-style JPEG
// decode, its strictness about the EXIF sub-directory's field types (the EXIF writer's), and
// its notice of the Windows rating and title tags cameras put in the first directory, which its
// table lacks.
inline bool foreignComplaint(const std::string& line)
{
    static const std::regex windowsTags("Unknown field with tag (18246|18249|4009[1-5]) ");
    return line.find("OJPEGSetupDecode: Deprecated") != std::string::npos
        || line.find("TIFFReadCustomDirectory") != std::string::npos
        || std::regex_search(line, windowsTags);
}

// libtiff and tiffinfo read the file without complaint.
inline void expectCleanRead(const std::filesystem::path& path)
{
    TiffMessages::install();
    readTiffPages(path);
    for (const std::string& line : TiffMessages::current().lines)
        EXPECT_TRUE(foreignComplaint(line)) << line;
    if (!haveProgram("tiffinfo"))
        return;
    std::istringstream info(tiffinfo(path));
    for (std::string line; std::getline(info, line);) {
        const bool complaint
            = line.find("Warning") != std::string::npos || line.find("Error") != std::string::npos;
        EXPECT_TRUE(!complaint || foreignComplaint(line)) << line;
    }
}

} // namespace pelmora::test
