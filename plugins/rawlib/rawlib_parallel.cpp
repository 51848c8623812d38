/*
 * Runs the per-pixel stages of a LibRaw development in bands that may overlap in time: each band
 * writes only its own pixels, and shared totals are merged under a mutex. Raw samples enter the
 * working image with black subtracted, are scaled and interpolated, and are then converted to
 * output colour, which also fills the histogram. copyBgrRows comes last, because its brightness
 * curve depends on that histogram. Memory is handed back as it is consumed, so the raw rows, and
 * the working rows of a picture that is not transposed, are spent afterwards.
 */
#include "rawlib/rawlib_parallel.h"

#include "rawlib/rawlib_bands.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace rawlib {

namespace {

// LibRaw's clipping of a working value to 16 bits.
inline ushort clip16(int value)
{
    return static_cast<ushort>(std::max(0, std::min(value, 65535)));
}

// Rows copied between two hand-backs of finished memory.
constexpr size_t kReleaseRows = 64;

} // namespace

// The flag is set only once a buffer exists, so a call made too early does not use up the single
// attempt. The pitch is in bytes, which makes the product the buffer's size.
void ParallelLibRaw::adviseRawBuffer()
{
    if (m_rawAdvised || imgdata.rawdata.raw_alloc == nullptr)
        return;
    m_rawAdvised = true;
    const auto& s = imgdata.sizes;
    adviseHugePages(imgdata.rawdata.raw_alloc, size_t(s.raw_pitch) * s.raw_height);
}

// The working image is fresh when this runs, so its first touch comes here: on huge pages. The
// raw data is read only here; its rows go back to the system as they are copied, so the two
// buffers never stand in memory in full at once.
void ParallelLibRaw::copy_bayer(unsigned short cblack[4], unsigned short* dmaxp)
{
    const auto& s = imgdata.sizes;
    const int shrink = libraw_internal_data.internal_output_params.shrink;
    auto* image = imgdata.image;
    const ushort* raw = imgdata.rawdata.raw_image;
    adviseHugePages(image, size_t(s.iheight) * s.iwidth * sizeof(*image));
    // Rows that the margins would push past the end of the raw frame are left out, so the copy
    // cannot read beyond it.
    const int maxHeight = std::min<int>(s.height, s.raw_height - s.top_margin);
    if (maxHeight <= 0)
        return;
    const size_t rawRowBytes = s.raw_pitch;
    std::mutex merge;
    // Bands of whole row pairs: in half size, both rows of a pair land in one image row.
    forEachBand(size_t(maxHeight + 1) / 2, [&](size_t firstPair, size_t lastPair) {
        const int firstRow = static_cast<int>(firstPair) * 2;
        // Pairs are rounded up: 101 rows make 51 pairs, and the last would end at row 102 without
        // this limit.
        const int lastRow = std::min(maxHeight, static_cast<int>(lastPair) * 2);
        unsigned short bandMax = 0;
        int released = firstRow;
        for (int row = firstRow; row < lastRow; row++) {
            unsigned short ldmax = 0;
            for (int col = 0; col < s.width && col + s.left_margin < s.raw_width; col++) {
                // The pitch counts bytes and `raw` counts 16-bit samples, hence the halving.
                unsigned short val
                    = raw[(row + s.top_margin) * s.raw_pitch / 2 + (col + s.left_margin)];
                // Only this channel of the image pixel is written. With a shrink of 1, sensor rows
                // 10 and 11 and columns 6 and 7 all land in image row 5, column 3, told apart by
                // their channel.
                const int cc = fcol(row, col);
                // Comparing first keeps the unsigned subtraction from wrapping; a sample at or
                // below black becomes 0.
                if (val > cblack[cc]) {
                    val -= cblack[cc];
                    if (val > ldmax)
                        ldmax = val;
                } else {
                    val = 0;
                }
                image[((row) >> shrink) * s.iwidth + ((col) >> shrink)][cc] = val;
            }
            bandMax = std::max(bandMax, ldmax);
            // Every 64 rows, and at the end of the band, the rows copied since the last release
            // are handed back. None of them is read again by this loop.
            if (row + 1 - released >= static_cast<int>(kReleaseRows) || row + 1 == lastRow) {
                releasePages(
                    const_cast<ushort*>(raw) + size_t(released + s.top_margin) * s.raw_pitch / 2,
                    size_t(row + 1 - released) * rawRowBytes);
                released = row + 1;
            }
        }
        // Taken once per band, after its rows are done. The maximum is measured after black
        // subtraction and only ever raises the caller's value.
        std::lock_guard lock(merge);
        if (*dmaxp < bandMax)
            *dmaxp = bandMax;
    });
}

// The black levels pick one of three loops: a repeating pattern plus a level per channel, levels
// per channel alone, or no black at all.
void ParallelLibRaw::scale_colors_loop(float scale_mul[4])
{
    const auto& c = imgdata.color;
    const unsigned width = imgdata.sizes.iwidth;
    const size_t size = size_t(imgdata.sizes.iheight) * width;
    auto* image = imgdata.image;
    forEachBand(size, [&](size_t first, size_t last) {
        if (c.cblack[4] && c.cblack[5]) {
            for (unsigned i = static_cast<unsigned>(first); i < last; i++) {
                for (unsigned ch = 0; ch < 4; ch++) {
                    int val = image[i][ch];
                    if (!val)
                        continue;
                    // Elements 4 and 5 give the pattern's height and width, and its values start
                    // at 6. For a 2 by 2 pattern and a width of 4000, pixel 8003 is row 2, column
                    // 3, which selects element 6 + 0 * 2 + 1 = 7.
                    val -= c.cblack[6 + i / width % c.cblack[4] * c.cblack[5]
                        + i % width % c.cblack[5]];
                    val -= c.cblack[ch];
                    // The product is cut to a whole number before clipping: 40000 times 2.0 is
                    // 80000 and is stored as 65535.
                    val *= scale_mul[ch];
                    image[i][ch] = clip16(val);
                }
            }
        } else if (c.cblack[0] || c.cblack[1] || c.cblack[2] || c.cblack[3]) {
            for (size_t i = first; i < last; i++) {
                for (unsigned ch = 0; ch < 4; ch++) {
                    int val = image[i][ch];
                    if (!val)
                        continue;
                    val -= c.cblack[ch];
                    val *= scale_mul[ch];
                    image[i][ch] = clip16(val);
                }
            }
        } else {
            for (size_t i = first; i < last; i++) {
                for (unsigned ch = 0; ch < 4; ch++) {
                    int val = image[i][ch];
                    val *= scale_mul[ch];
                    image[i][ch] = clip16(val);
                }
            }
        }
    });
}

// Each pixel reads only its neighbours' own colour, which no pixel writes: rows are
// independent.
void ParallelLibRaw::lin_interpolate_loop(int* code, int size)
{
    const int height = imgdata.sizes.height;
    const int width = imgdata.sizes.width;
    const int colors = imgdata.idata.colors;
    auto* image = imgdata.image;
    // Fewer than three rows have no interior, and the subtraction below would wrap to a huge
    // count.
    if (height < 3)
        return;
    forEachBand(size_t(height - 2), [&](size_t first, size_t last) {
        // Bands count interior rows from 0, so 1 is added. The outer rows and columns are skipped
        // because their neighbour offsets would leave the image.
        for (int row = static_cast<int>(first) + 1; row < static_cast<int>(last) + 1; row++) {
            for (int col = 1; col < width - 1; col++) {
                ushort* pix = image[row * width + col];
                // The table repeats every `size` rows and columns, with 16 column slots per row
                // and 32 ints per slot. For size 2, row 5 and column 7 start at (1 * 16 + 1) * 32
                // = 544.
                int* ip = code + ((((row % size) * 16) + (col % size)) * 32);
                int sum[4] = {0, 0, 0, 0};
                int i;
                // An entry opens with the number of neighbours, followed by an offset, a shift and
                // a colour for each; the shift weights nearer neighbours.
                for (i = *ip++; i--; ip += 3)
                    sum[ip[2]] += pix[ip[0]] << ip[1];
                // Runs one time fewer than there are colours, since the pixel's own is already
                // measured. Weights are in 256ths: a sum of 300 with weight 128 gives 150.
                for (i = colors; --i; ip += 2)
                    pix[ip[0]] = static_cast<ushort>(sum[ip[0]] * ip[1] >> 8);
            }
        }
    });
}

void ParallelLibRaw::convert_to_rgb_loop(float out_cam[3][4])
{
    auto* histogram = libraw_internal_data.output_data.histogram;
    // Cleared before the early return as well, so an unsupported colour count leaves an empty
    // histogram rather than an old one. The bands then add to it.
    std::memset(histogram, 0, sizeof(int) * LIBRAW_HISTOGRAM_SIZE * 4);
    const int colors = imgdata.idata.colors;
    const bool rawColor = libraw_internal_data.internal_output_params.raw_color != 0;
    if (!rawColor && colors != 3 && colors != 4)
        return;
    const size_t pixels = size_t(imgdata.sizes.height) * imgdata.sizes.width;
    auto* image = imgdata.image;
    std::mutex merge;
    forEachBand(pixels, [&](size_t first, size_t last) {
        // Counts of its own let a band run through its pixels without locking; the vector keeps
        // these large tables off the stack.
        std::vector<std::array<int, LIBRAW_HISTOGRAM_SIZE>> counts(4);
        for (auto& channel : counts)
            channel.fill(0);
        for (size_t p = first; p < last; ++p) {
            ushort* img = image[p];
            // Raw colour leaves the pixels as they are and only counts them.
            if (rawColor) {
                for (int c = 0; c < colors; c++)
                    counts[c][img[c] >> 3]++;
                continue;
            }
            float out[3];
            if (colors == 3) {
                out[0] = out_cam[0][0] * img[0] + out_cam[0][1] * img[1] + out_cam[0][2] * img[2];
                out[1] = out_cam[1][0] * img[0] + out_cam[1][1] * img[1] + out_cam[1][2] * img[2];
                out[2] = out_cam[2][0] * img[0] + out_cam[2][1] * img[1] + out_cam[2][2] * img[2];
            } else {
                out[0] = out_cam[0][0] * img[0] + out_cam[0][1] * img[1] + out_cam[0][2] * img[2]
                    + out_cam[0][3] * img[3];
                out[1] = out_cam[1][0] * img[0] + out_cam[1][1] * img[1] + out_cam[1][2] * img[2]
                    + out_cam[1][3] * img[3];
                out[2] = out_cam[2][0] * img[0] + out_cam[2][1] * img[1] + out_cam[2][2] * img[2]
                    + out_cam[2][3] * img[3];
            }
            img[0] = clip16(static_cast<int>(out[0]));
            img[1] = clip16(static_cast<int>(out[1]));
            img[2] = clip16(static_cast<int>(out[2]));
            // The shift puts eight neighbouring values in one bin, so 65535 falls in bin 8191. A
            // fourth colour is counted unconverted, as only three channels were written.
            for (int c = 0; c < colors; c++)
                counts[c][img[c] >> 3]++;
        }
        std::lock_guard lock(merge);
        for (int c = 0; c < 4; c++)
            for (int v = 0; v < LIBRAW_HISTOGRAM_SIZE; v++)
                histogram[c][v] += counts[c][v];
    });
}

// The white level copy_mem_image takes from the histogram before it builds the output curve.
int ParallelLibRaw::whiteForCurve()
{
    const auto& histogram = libraw_internal_data.output_data.histogram;
    const auto& o = imgdata.params;
    // The number of pixels allowed above white: 6000 by 4000 at a threshold of 0.01 gives 240000.
    int perc = imgdata.sizes.width * imgdata.sizes.height * o.auto_bright_thr;
    if (libraw_internal_data.internal_output_params.fuji_width)
        perc /= 2;
    int t_white = 0x2000;
    // Only highlight modes 0 and 2 pass the mask. Other modes, or brightening switched off, keep
    // 0x2000, which is full scale once multiplied by 8.
    if (!((o.highlight & ~2) || o.no_auto_bright)) {
        t_white = 0;
        for (int c = 0; c < imgdata.idata.colors; c++) {
            int val = 0x2000;
            // Walks down from the top bin until more pixels than allowed have been passed, and
            // stops at bin 32 so that a dark picture is not brightened without limit. The highest
            // result among the channels wins.
            for (int total = 0; --val > 32;)
                if ((total += histogram[c][val]) > perc)
                    break;
            if (t_white < val)
                t_white = val;
        }
    }
    return t_white;
}

int ParallelLibRaw::copyBgrRows(uint8_t* first, int stride)
{
    // These checks come before any size is changed, so a refused call leaves the object as it was.
    if ((imgdata.progress_flags & LIBRAW_PROGRESS_THUMB_MASK) < LIBRAW_PROGRESS_PRE_INTERPOLATE)
        return LIBRAW_OUT_OF_ORDER_CALL;
    if (imgdata.idata.colors != 3 || imgdata.params.output_bps != 8)
        return LIBRAW_UNSPECIFIED_ERROR;
    auto& s = imgdata.sizes;
    if (libraw_internal_data.output_data.histogram) {
        const int t_white = whiteForCurve();
        // The last argument is the level that reaches full output. A white bin of 4096 gives 32768
        // at brightness 1 and 16384 at brightness 2, so a larger factor brightens.
        gamma_curve(imgdata.params.gamm[0], imgdata.params.gamm[1], 2,
            (t_white << 3) / imgdata.params.bright);
    }
    // flip_index works from iwidth and iheight, which must describe the untransposed source while
    // height and width describe the output. The sizes are put back at the end.
    const auto saved = s;
    s.iheight = s.height;
    s.iwidth = s.width;
    if (s.flip & 4)
        std::swap(s.height, s.width);
    const int outHeight = s.height;
    const int outWidth = s.width;
    // The distance in the source between neighbouring output columns: 1 unturned, -1 for flip 3,
    // and minus one source row for flip 6.
    const int cstep = flip_index(0, 1) - flip_index(0, 0);
    // Without a transpose, each output row comes from one source row, which is done with
    // once copied.
    const bool rowsRelease = (s.flip & 4) == 0;
    const size_t sourceRow = size_t(s.iwidth) * sizeof(*imgdata.image);
    const auto* curve = imgdata.color.curve;
    auto* image = imgdata.image;
    std::vector<int> rowStart(static_cast<size_t>(outHeight));
    for (int row = 0; row < outHeight; row++)
        rowStart[static_cast<size_t>(row)] = flip_index(row, 0);
    forEachBand(size_t(outHeight), [&](size_t firstRow, size_t lastRow) {
        for (size_t chunk = firstRow; chunk < lastRow; chunk += kReleaseRows) {
            const size_t chunkEnd = std::min(lastRow, chunk + kReleaseRows);
            for (size_t row = chunk; row < chunkEnd; row++) {
                // Rows are placed by stride, so padding after the last pixel is left untouched.
                uint8_t* ppm = first + row * static_cast<size_t>(stride);
                int soff = rowStart[row];
                for (int col = 0; col < outWidth; col++, soff += cstep) {
                    const ushort* pixel = image[soff];
                    *ppm++ = static_cast<uint8_t>(curve[pixel[2]] >> 8);
                    *ppm++ = static_cast<uint8_t>(curve[pixel[1]] >> 8);
                    *ppm++ = static_cast<uint8_t>(curve[pixel[0]] >> 8);
                }
            }
            if (rowsRelease) {
                // With rows mirrored, the output's first 64 rows of 1000 came from source rows 936
                // to 999, so the release starts at 1000 - 64.
                const size_t top = (s.flip & 2) ? size_t(outHeight) - chunkEnd : chunk;
                releasePages(image + top * size_t(s.iwidth), (chunkEnd - chunk) * sourceRow);
            }
        }
    });
    s = saved;
    return LIBRAW_SUCCESS;
}

} // namespace rawlib
