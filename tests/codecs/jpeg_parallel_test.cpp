// The parallel JPEG compression judged by libjpeg itself: it must write exactly the bytes of
// the library's one-pass compression of the same picture, and exactly what the library's own
// transcoder writes for coefficients made by code, on any number of threads.

#include "codecs/jpeg_coefficients.h"
#include "codecs/jpeg_error_manager.h"
#include "codecs/jpeg_parallel_compress.h"
#include "codecs/jpeg_settings.h"
#include "codecs/jpeg_writer.h"
#include "tests/codecs/writer_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <jpegint.h>
#include <random>
#include <stdexcept>
#include <string_view>

namespace pelmora {
namespace {

using namespace pelmora::test;

// Smooth gradients, a noisy band, a flat patch and hard stripes: every kind of block a photo
// has, so that scans get long runs, escapes and large values alike.
TIEBitmap photoLikeBitmap(int width, int height, uint32_t seed)
{
    TIEBitmap bitmap = gradientBitmap(width, height);
    // The standard fixes the sequence of mt19937, so one seed gives the same picture on every run
    // and a mismatch can be reproduced.
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + 3 * x;
            // Nine rows of every 23 are noise, right of the first third: at width 61 that is x
            // from 21 on. The order of the branches matters, as the first match wins. A picture
            // one pixel wide gets the stripe branch alone.
            if (y % 23 < 9 && x > width / 3) {
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(random());
            } else if (y > height / 2 && x < width / 4) {
                p[0] = 40, p[1] = 90, p[2] = 200;
            } else if ((x / 3) % 5 == 0) {
                p[1] = 255 - p[1];
            }
        }
    }
    return bitmap;
}

// One row of writer options. The subsampling stands last and has a default, so a row names it only
// to leave 4:2:0.
struct Setting {
    const char* name;
    TIOJPEGColorspace space;
    bool progressive;
    bool optimize;
    int quality;
    TIOJPEGSubsampling subsampling = TIOJPEGSubsampling::ioJPEG_420;
};

// Both tests use this table: the first walks through all of it, the second picks rows by name. A
// renamed row must be renamed in the second test's cases too, or settingNamed throws.
const Setting kSettings[] = {
    {"rgb progressive q100", TIOJPEGColorspace::ioJPEG_RGB, true, false, 100},
    {"rgb progressive q60", TIOJPEGColorspace::ioJPEG_RGB, true, true, 60},
    {"rgb baseline optimised q90", TIOJPEGColorspace::ioJPEG_RGB, false, true, 90},
    {"rgb baseline standard q75", TIOJPEGColorspace::ioJPEG_RGB, false, false, 75},
    {"ycbcr progressive q92", TIOJPEGColorspace::ioJPEG_YCbCr, true, true, 92},
    {"ycbcr 4:4:4 progressive q100", TIOJPEGColorspace::ioJPEG_YCbCr, true, true, 100,
        TIOJPEGSubsampling::ioJPEG_444},
    {"ycbcr baseline standard q80", TIOJPEGColorspace::ioJPEG_YCbCr, false, false, 80},
    {"ycbcr baseline optimised q10", TIOJPEGColorspace::ioJPEG_YCbCr, false, true, 10},
    {"grey progressive q85", TIOJPEGColorspace::ioJPEG_GRAYLEV, true, true, 85},
    {"grey baseline optimised q95", TIOJPEGColorspace::ioJPEG_GRAYLEV, false, true, 95},
    {"cmyk progressive q90", TIOJPEGColorspace::ioJPEG_CMYK, true, true, 90},
    {"ycck baseline standard q70", TIOJPEGColorspace::ioJPEG_YCbCrK, false, false, 70},
};

const Setting& settingNamed(std::string_view name)
{
    for (const Setting& setting : kSettings)
        if (name == setting.name)
            return setting;
    throw std::invalid_argument(std::string(name));
}

// Expects a fresh record, as both callers pass it, because each call adds one more comment marker.
void applySetting(TIOParamsVals& params, const Setting& setting)
{
    params.JPEG_COLORSPACE = setting.space;
    params.JPEG_PROGRESSIVE = setting.progressive;
    params.JPEG_OPTIMALHUFFMAN = setting.optimize;
    params.JPEG_QUALITY = setting.quality;
    params.JPEG_SUBSAMPLING = setting.subsampling;
    const std::string comment = "saved marker after the library's own";
    params.JPEG_SavedMarkers.AddMarker(
        0xFE, reinterpret_cast<const uint8_t*>(comment.data()), comment.size());
}

// Compresses into memory and returns the bytes. A raised abort flag is reported as a failure here,
// but the bytes still go back, so the caller's comparison runs as well.
std::vector<uint8_t> write(
    const TIEBitmap& bitmap, const Setting& setting, const JpegEncodeOptions& options)
{
    TIOParamsVals params;
    applySetting(params, setting);
    TIEMemoryStream stream;
    bool aborted = false;
    TProgressRec progress;
    progress.Aborting = &aborted;
    WriteJPegStream(stream, bitmap, params, progress, options);
    EXPECT_FALSE(aborted);
    return stream.takeBuffer();
}

TEST(JpegParallel, WritesTheOnePassBytesForEverySizeAndSetting)
{
    // Sizes below, at and across the 8 and 16 pixel MCUs, and strips of one MCU row each.
    const std::pair<int, int> sizes[]
        = {{1, 1}, {8, 8}, {15, 9}, {16, 16}, {17, 33}, {61, 47}, {130, 67}};
    for (const auto& [width, height] : sizes) {
        // The width doubles as the seed, which gives each size its own noise while both writers
        // still get the identical bitmap.
        const TIEBitmap bitmap = photoLikeBitmap(width, height, static_cast<uint32_t>(width));
        for (const Setting& setting : kSettings) {
            const std::vector<uint8_t> reference
                = write(bitmap, setting, {JpegEncodeOptions::Mode::OnePass, 1, 0});
            // One thread tests the strip coding alone, three add the sharing of work. With 7 sizes
            // and 12 settings this makes 168 comparisons, and EXPECT lets the rest run after a
            // mismatch.
            for (unsigned threads : {1u, 3u}) {
                const std::vector<uint8_t> ours
                    = write(bitmap, setting, {JpegEncodeOptions::Mode::Parallel, threads, 1});
                EXPECT_EQ(ours, reference) << setting.name << ", " << width << " x " << height
                                           << ", " << threads << " threads";
            }
        }
    }
}

// A compression object writing to memory, with the writer's error hooks (errors throw).
class MemoryCompression {
public:
    // The error manager must be in place before jpeg_create_compress, which can already report
    // errors. The memory destination comes after it, because it is allocated from the object's own
    // pool.
    MemoryCompression()
    {
        m_progress.Aborting = &m_aborted;
        m_cinfo.err = InitJpegErrorManager(m_errors, m_progress);
        jpeg_create_compress(&m_cinfo);
        jpeg_mem_dest(&m_cinfo, &m_buffer, &m_size);
    }
    // Destroying the compression object does not release the output buffer. The library got that
    // with malloc, so it is freed here separately, also when an error was thrown halfway.
    ~MemoryCompression()
    {
        jpeg_destroy_compress(&m_cinfo);
        std::free(m_buffer);
    }
    jpeg_compress_struct& cinfo() { return m_cinfo; }
    TProgressRec& progress() { return m_progress; }
    // Valid once the compression is finished: the library's memory destination stores the final
    // address and size at that point. The bytes are copied, so the result outlives this object.
    std::vector<uint8_t> bytes() const { return {m_buffer, m_buffer + m_size}; }

private:
    bool m_aborted = false;
    TProgressRec m_progress;
    JpegErrorManager m_errors;
    jpeg_compress_struct m_cinfo {};
    // Null asks the library to allocate the buffer itself. It keeps the addresses of this member
    // and of the size, so the object must not be moved or copied while in use.
    unsigned char* m_buffer = nullptr;
    unsigned long m_size = 0;
};

// The library's transcoder writing the same coefficients with its own Huffman coders.
std::vector<uint8_t> libraryTranscode(
    const JpegCoefficients& coefficients, int width, int height, const TIOParamsVals& params)
{
    MemoryCompression compression;
    jpeg_compress_struct& cinfo = compression.cinfo();
    ConfigureJpegCompression(cinfo, width, height, params);
    // One virtual array per component, with room for the padding blocks too. The last argument of
    // the request is the number of block rows accessed at a time, which is the component's
    // vertical sampling factor.
    std::vector<jvirt_barray_ptr> arrays;
    for (const JpegCoefficientPlane& plane : coefficients.planes)
        arrays.push_back(cinfo.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo),
            JPOOL_IMAGE, TRUE, static_cast<JDIMENSION>(plane.paddedWide()),
            static_cast<JDIMENSION>(plane.paddedHigh()), static_cast<JDIMENSION>(plane.vSamp())));
    // The requests above merely register the arrays. Memory exists after this call, so it must
    // come before the first access.
    cinfo.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&cinfo));
    for (size_t ci = 0; ci < arrays.size(); ++ci) {
        const JpegCoefficientPlane& plane = coefficients.planes[ci];
        for (int row = 0; row < plane.paddedHigh(); ++row) {
            JBLOCKARRAY blocks
                = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo), arrays[ci],
                    static_cast<JDIMENSION>(row), 1, TRUE);
            // The planes hold zig-zag order and the library's arrays natural order, so each index
            // is mapped. For example k = 2 goes to position 8, the first coefficient of the
            // block's second row.
            for (int col = 0; col < plane.paddedWide(); ++col)
                for (int k = 0; k < DCTSIZE2; ++k)
                    blocks[0][col][jpeg_natural_order[k]] = plane.block(row, col)[k];
        }
    }
    // This writes the file header and remembers the array handles. The scans are coded in
    // jpeg_finish_compress, so the vector of handles must live until then.
    jpeg_write_coefficients(&cinfo, arrays.data());
    jpeg_finish_compress(&cinfo);
    return compression.bytes();
}

// Takes the coefficients by value because they are moved on into the writer, so every run needs a
// set of its own. There is no finishing call here: bytes() relies on WriteJpegFromCoefficients
// having completed the file.
std::vector<uint8_t> parallelTranscode(JpegCoefficients coefficients, int width, int height,
    const TIOParamsVals& params, unsigned threads)
{
    MemoryCompression compression;
    ConfigureJpegCompression(compression.cinfo(), width, height, params);
    WriteJpegFromCoefficients(
        compression.cinfo(), std::move(coefficients), threads, compression.progress(), [] {});
    return compression.bytes();
}

// Fills every real block with `pattern(component, row, col, k)` (k in zig-zag order) and the
// padding blocks as the library codes them: DC of the block before, AC zero.
template <class Pattern>
JpegCoefficients madeCoefficients(
    int width, int height, const TIOParamsVals& params, Pattern pattern)
{
    JpegCoefficients c = AllocateJpegCoefficients(width, height, params);
    for (size_t ci = 0; ci < c.planes.size(); ++ci) {
        JpegCoefficientPlane& plane = c.planes[ci];
        for (int row = 0; row < plane.paddedHigh(); ++row) {
            for (int col = 0; col < plane.paddedWide(); ++col) {
                int16_t* block = plane.block(row, col);
                // Blocks beyond the component's real size exist to fill up the last MCUs. They get
                // zeros first and their DC value below.
                const bool real = row < plane.blocksHigh() && col < plane.blocksWide();
                for (int k = 0; k < DCTSIZE2; ++k)
                    block[k] = real ? pattern(static_cast<int>(ci), row, col, k) : 0;
                if (real)
                    continue;
                // To the right of the picture the DC comes from the left neighbour. That may be a
                // padding block itself, so the value spreads from left to right and the columns
                // must be filled in this order.
                if (row < plane.blocksHigh()) {
                    block[0] = plane.block(row, col - 1)[0];
                } else {
                    // Below the picture the DC comes from the row above, from the last block of
                    // the same MCU. With hSamp 2, columns 4 and 5 both give 5. The row above is
                    // complete by then, since rows are filled from top to bottom.
                    const int lastInMcu = col - col % plane.hSamp() + plane.hSamp() - 1;
                    block[0] = plane.block(row - 1, lastInMcu)[0];
                }
            }
        }
    }
    return c;
}

TEST(JpegParallel, CodesCoefficientsExactlyAsTheLibrarysTranscoder)
{
    std::mt19937 random(7);
    auto randomSparse = [&](int, int, int, int k) -> int16_t {
        // AC values shrink with frequency: k = 1 gives a spread of 180, k = 63 one of 13. The cast
        // to int below comes before the subtraction, which would otherwise wrap around in unsigned
        // arithmetic.
        const int spread = k == 0 ? 1000 : 900 / (k + 4);
        return random() % 3 == 0 ? static_cast<int16_t>(int(random() % (2 * spread + 1)) - spread)
                                 : 0;
    };
    // Blocks of every density whose coefficients mostly were significant before the
    // refinements: long zero runs before old and new coefficients, and runs of bands ending
    // early whose held-back correction bits overflow their buffer.
    auto refinements = [](int ci, int row, int col, int k) -> int16_t {
        auto hash = [](uint32_t x) {
            x ^= x >> 16;
            x *= 0x7feb352du;
            x ^= x >> 15;
            x *= 0x846ca68bu;
            return x ^ (x >> 16);
        };
        // Position alone decides the values. Rows and columns stay far below 4099 here, so each
        // block has a number of its own before hashing.
        const uint32_t blockSeed = hash(static_cast<uint32_t>((ci * 4099 + row) * 4099 + col));
        // Ranges from 1, which leaves most blocks nearly empty of AC values, to 128, which passes
        // every coefficient.
        const uint32_t density = 1u << (blockSeed % 8); // of 128
        const uint32_t h = hash(blockSeed + static_cast<uint32_t>(k) * 977u);
        if (k > 0 && h % 128 >= density)
            return 0;
        // One value in eight is 1 to 3, the others 4 to 63. After a first pass that drops two
        // bits, 4 is already 1 while 3 is still 0 and first shows up in a refinement.
        const int magnitude = (h >> 8) % 8 == 0 ? 1 + int((h >> 12) % 3) : 4 + int((h >> 12) % 60);
        return static_cast<int16_t>((h >> 20) % 2 != 0 ? -magnitude : magnitude);
    };
    // No coefficient becomes significant in the refinements, so every band ends early: each
    // block holds back a different number of correction bits until the buffer is full.
    auto heldBack = [&](int, int row, int col, int k) -> int16_t {
        // Coefficients 1 to count are set and the rest are zero. Row 1, column 1 gives 48, so that
        // block has 48 correction bits in each refinement over the whole band.
        const int count = (row * 37 + col * 11) % 64;
        const int magnitude = 4 + (row + col + k) % 50;
        return k > 0 && k <= count ? static_cast<int16_t>(k % 3 == 0 ? -magnitude : magnitude) : 0;
    };
    // A blank picture: the bands end right away, in runs longer than one end-of-band symbol
    // can count.
    auto blank = [](int, int, int, int) -> int16_t { return 0; };

    // The std::function lets lambdas of different types share one table. The copies of
    // randomSparse refer to the same generator, so its cases draw from one sequence and their
    // order affects the values.
    struct Case {
        const char* name;
        Setting setting;
        int width, height;
        std::function<int16_t(int, int, int, int)> pattern;
    };
    // The blank picture has 200 x 165 = 33000 blocks, just above the 32767 that one end-of-band
    // run can count. A smaller picture would no longer reach that limit.
    const Case cases[] = {
        {"random rgb progressive", settingNamed("rgb progressive q100"), 83, 61, randomSparse},
        {"random ycbcr baseline optimised", settingNamed("ycbcr baseline optimised q10"), 83, 61,
            randomSparse},
        {"random ycbcr baseline standard", settingNamed("ycbcr baseline standard q80"), 45, 39,
            randomSparse},
        {"refinements rgb progressive", settingNamed("rgb progressive q100"), 64, 48, refinements},
        {"refinements grey progressive", settingNamed("grey progressive q85"), 640, 480,
            refinements},
        {"held back grey progressive", settingNamed("grey progressive q85"), 640, 480, heldBack},
        {"blank grey progressive", settingNamed("grey progressive q85"), 1600, 1320, blank},
    };
    for (const Case& c : cases) {
        TIOParamsVals params;
        applySetting(params, c.setting);
        const JpegCoefficients made = madeCoefficients(c.width, c.height, params, c.pattern);
        const std::vector<uint8_t> reference = libraryTranscode(made, c.width, c.height, params);
        for (unsigned threads : {1u, 2u, 5u}) {
            // Rebuilt by reading `made` instead of calling the case's pattern again, because
            // randomSparse would return new values and no longer match the reference.
            JpegCoefficients copy
                = madeCoefficients(c.width, c.height, params, [&](int ci, int row, int col, int k) {
                      return made.planes[static_cast<size_t>(ci)].block(row, col)[k];
                  });
            EXPECT_EQ(
                parallelTranscode(std::move(copy), c.width, c.height, params, threads), reference)
                << c.name << ", " << threads << " threads";
        }
    }
}

} // namespace
} // namespace pelmora
