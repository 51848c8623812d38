#pragma once

// Helpers shared by the platform's tests: pictures made by ImageMagick's command-line tool, the
// same tool as an independent decoder, and pixel comparisons.
#include "core/ie_bitmap.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pelmora::test {

inline bool haveConvert()
{
    return haveProgram("convert");
}

// One thread per convert run: OpenMP workers spinning on a busy two-core machine cost seconds.
inline const char* kConvert = "MAGICK_THREAD_LIMIT=1 convert ";

// Runs `convert <args>` and fails the test when it fails.
inline void runConvert(const std::string& args)
{
    int status = 0;
    runCommand(kConvert + args + " 2>&1", &status);
    ASSERT_EQ(status, 0) << "convert " << args;
}

// A colourful 8-bit test picture in a PNG (a fixed plasma with soft edges).
inline std::filesystem::path makeSourcePicture(const TempDir& dir, int width = 37, int height = 23)
{
    const std::filesystem::path path = dir / "source.png";
    runConvert("-seed 4 -size " + std::to_string(width) + "x" + std::to_string(height)
        + " plasma:red-blue -depth 8 " + shellQuote("png24:" + path.string()));
    return path;
}

// The file decoded by ImageMagick as R, G, B bytes (first frame), coder named explicitly.
inline std::string magickRgb(const std::string& coder, const std::filesystem::path& file)
{
    int status = 0;
    std::string out = runCommand(
        kConvert + shellQuote(coder + ":" + file.string() + "[0]") + " -depth 8 rgb:- 2>/dev/null",
        &status);
    EXPECT_EQ(status, 0) << "convert could not decode " << file;
    return out;
}

// Largest per-sample difference between a bitmap and R, G, B bytes; -1 when sizes differ.
inline int maxDifference(const TIEBitmap& bitmap, const std::string& rgb)
{
    const size_t pixels
        = static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height());
    if (rgb.size() != pixels * 3)
        return -1;
    int worst = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TRGB c = bitmap.GetPixelRGB(x, y);
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(bitmap.Width())
                                 + static_cast<size_t>(x))
                * 3;
            const int d[3] = {std::abs(c.r - static_cast<uint8_t>(rgb[i])),
                std::abs(c.g - static_cast<uint8_t>(rgb[i + 1])),
                std::abs(c.b - static_cast<uint8_t>(rgb[i + 2]))};
            worst = std::max({worst, d[0], d[1], d[2]});
        }
    }
    return worst;
}

// Mean per-sample difference between a bitmap and R, G, B bytes, for lossy formats whose
// decoders may differ by a few levels at sharp edges; a huge value when sizes differ.
inline double meanDifference(const TIEBitmap& bitmap, const std::string& rgb)
{
    const size_t pixels
        = static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height());
    if (rgb.size() != pixels * 3 || pixels == 0)
        return 1e9;
    double sum = 0;
    size_t i = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x, i += 3) {
            const TRGB c = bitmap.GetPixelRGB(x, y);
            sum += std::abs(c.r - static_cast<uint8_t>(rgb[i]))
                + std::abs(c.g - static_cast<uint8_t>(rgb[i + 1]))
                + std::abs(c.b - static_cast<uint8_t>(rgb[i + 2]));
        }
    return sum / static_cast<double>(rgb.size());
}

// A 24-bit picture with a pattern that exercises every channel.
inline TIEBitmap patternBitmap(int width, int height)
{
    TIEBitmap b(width, height, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.SetPixelRGB(x, y,
                CreateRGB(static_cast<uint8_t>((x * 7 + y * 3) & 0xFF),
                    static_cast<uint8_t>((x * y + 40) & 0xFF),
                    static_cast<uint8_t>((255 - x * 5 + y * 11) & 0xFF)));
    return b;
}

} // namespace pelmora::test
