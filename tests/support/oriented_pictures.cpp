/*
 * Makes pictures for orientation tests and reads files back through ImageMagick and exiftool. A
 * picture from blockPicture can go through storedForOrientation and writeOrientedFile to disk,
 * return through magickAutoOriented, and be compared by blockCentreDifference. The pixel moves are
 * plain loops in which each target pixel looks up its source. A failed decode gives an empty
 * picture, which the comparison reports as -1.
 */
#include "tests/support/oriented_pictures.h"

#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pelmora::test {

namespace {

struct Point {
    int x;
    int y;
};

// Where the stored pixel (x, y) is shown, for a shown picture of w x h (EXIF's definitions of
// the 0th row and 0th column).
Point shownAt(int orientation, int x, int y, int w, int h)
{
    // w and h are the shown size, not the stored one. With orientation 6 and a shown picture of 24
    // x 16, the stored pixel (0, 0) lands at (23, 0), the top-right corner.
    switch (orientation) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {w - 1 - y, x};
    case 7:
        return {w - 1 - y, h - 1 - x};
    case 8:
        return {y, h - 1 - x};
    default:
        return {x, y};
    }
}

void copyPixel(const RgbPicture& from, int fx, int fy, RgbPicture& to, int tx, int ty)
{
    // The target must already have its full size, and both points must lie inside their pictures.
    std::copy_n(from.at(fx, fy), 3,
        to.rgb.data() + (static_cast<size_t>(ty) * static_cast<size_t>(to.width) + tx) * 3);
}

RgbPicture sized(int width, int height)
{
    return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
}

// A shell variable assignment for the one command that follows it; the trailing space keeps the
// two apart.
const char* const kMagick = "MAGICK_THREAD_LIMIT=1 ";

RgbPicture magickDecoded(const std::filesystem::path& path, const std::string& operation);

} // namespace

RgbPicture blockPicture(int columns, int rows, int block)
{
    static const uint8_t kColours[][3] = {{220, 30, 30}, {30, 200, 40}, {40, 60, 220},
        {230, 210, 40}, {40, 200, 210}, {200, 40, 200}, {250, 250, 250}, {20, 20, 20},
        {240, 140, 20}, {120, 60, 20}, {130, 130, 130}, {90, 160, 250}};
    RgbPicture p = sized(columns * block, rows * block);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Blocks are numbered row by row: with 3 columns of 8 pixels, pixel (17, 9) is in
            // block 1 * 3 + 2 = 5. Colours repeat from the thirteenth block on, so at most 12
            // blocks can all differ.
            const auto& c = kColours[((y / block) * columns + x / block) % 12];
            std::copy_n(c, 3, p.rgb.data() + (static_cast<size_t>(y) * p.width + x) * 3);
        }
    return p;
}

RgbPicture storedForOrientation(const RgbPicture& upright, int orientation)
{
    // These four orientations exchange rows and columns, so the stored width is the upright
    // height.
    const bool swapped = orientation >= 5 && orientation <= 8;
    RgbPicture stored
        = swapped ? sized(upright.height, upright.width) : sized(upright.width, upright.height);
    for (int y = 0; y < stored.height; ++y)
        for (int x = 0; x < stored.width; ++x) {
            // Walking the stored pixels, not the upright ones, lets shownAt be used as it is, with
            // no inverse mapping.
            const Point p = shownAt(orientation, x, y, upright.width, upright.height);
            copyPixel(upright, p.x, p.y, stored, x, y);
        }
    return stored;
}

RgbPicture turnedCounterClockwise(const RgbPicture& picture, int quarterTurns)
{
    RgbPicture result = picture;
    // The double remainder brings negative counts into 0..3: -1 becomes 3 turns, 5 becomes 1.
    for (int turn = 0; turn < ((quarterTurns % 4) + 4) % 4; ++turn) {
        RgbPicture next = sized(result.height, result.width);
        // The top-right corner comes to the top left.
        for (int y = 0; y < next.height; ++y)
            for (int x = 0; x < next.width; ++x)
                copyPixel(result, result.width - 1 - y, x, next, x, y);
        result = std::move(next);
    }
    return result;
}

void writeOrientedFile(const std::filesystem::path& path, const RgbPicture& stored, int orientation)
{
    const std::filesystem::path raw = path.string() + ".rgb";
    {
        // The inner scope closes the stream, so all bytes are on file before convert reads them.
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stored.rgb.data()),
            static_cast<std::streamsize>(stored.rgb.size()));
    }
    const bool jpeg = path.extension() == ".jpg" || path.extension() == ".jpeg";
    int status = 0;
    // Raw RGB has no header, so -size and -depth must tell convert how to cut the bytes into rows.
    runCommand(std::string(kMagick) + "convert -size " + std::to_string(stored.width) + "x"
            + std::to_string(stored.height) + " -depth 8 " + shellQuote("rgb:" + raw.string())
            + (jpeg ? " -quality 100 -sampling-factor 1x1 " : " -compress none ")
            + shellQuote(path.string()) + " 2>&1",
        &status);
    // A failed ASSERT returns from this function only; the caller carries on in a test already
    // marked as failed.
    ASSERT_EQ(status, 0) << "convert could not write " << path;
    std::filesystem::remove(raw);
    if (orientation == 0)
        return;
    // The # makes exiftool take the value as a number instead of matching it against the printed
    // names of orientations.
    runCommand("exiftool -q -overwrite_original -IFD0:Orientation#=" + std::to_string(orientation)
            + " " + shellQuote(path.string()) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << "exiftool could not set the orientation of " << path;
}

RgbPicture magickAutoOriented(const std::filesystem::path& path)
{
    return magickDecoded(path, " -auto-orient");
}

RgbPicture magickPixels(const std::filesystem::path& path)
{
    return magickDecoded(path, "");
}

RgbPicture cropped(const RgbPicture& picture, int x, int y, int width, int height)
{
    // A part that ends exactly on the edge fits: in a picture 24 wide, x = 16 takes a width of 8
    // but not 9.
    if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > picture.width
        || y + height > picture.height)
        return RgbPicture {};
    RgbPicture part = sized(width, height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            copyPixel(picture, x + column, y + row, part, column, row);
    return part;
}

namespace {

RgbPicture magickDecoded(const std::filesystem::path& path, const std::string& operation)
{
    int status = 0;
    // [0] picks the first frame, and -depth 8 gives the one-byte samples that the check for 255
    // below expects.
    const std::string ppm = runCommand(std::string(kMagick) + "convert "
            + shellQuote(path.string() + "[0]") + operation + " -depth 8 ppm:- 2>/dev/null",
        &status);
    RgbPicture p;
    if (status != 0)
        return p;
    std::istringstream header(ppm);
    std::string magic;
    int maxValue = 0;
    header >> magic >> p.width >> p.height >> maxValue;
    // The pixels may contain bytes that look like whitespace, so exactly one byte is skipped.
    // After "P6\n24 16\n255\n" the stream stands at 12 and the pixels start at 13.
    const auto start = static_cast<size_t>(header.tellg()) + 1; // one whitespace byte
    const size_t bytes = static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3;
    if (magic != "P6" || maxValue != 255 || ppm.size() < start + bytes)
        return RgbPicture {};
    p.rgb.assign(
        ppm.begin() + static_cast<long>(start), ppm.begin() + static_cast<long>(start + bytes));
    return p;
}

} // namespace

int blockCentreDifference(const RgbPicture& a, const RgbPicture& b, int block)
{
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return -1;
    int worst = 0;
    // block must be at least 1, or the loops never advance. With 8 the samples lie at 4, 12, 20
    // and so on.
    for (int y = block / 2; y < a.height; y += block)
        for (int x = block / 2; x < a.width; x += block)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(a.at(x, y)[c] - b.at(x, y)[c]));
    return worst;
}

int exiftoolOrientation(const std::filesystem::path& path)
{
    int status = 0;
    const std::string out
        = runCommand("exiftool -s3 -n -IFD0:Orientation " + shellQuote(path.string()), &status);
    if (status != 0)
        return -1;
    // exiftool prints the bare number here; empty output is taken as a file without the tag, which
    // counts as upright.
    return out.empty() ? 1 : std::atoi(out.c_str());
}

} // namespace pelmora::test
