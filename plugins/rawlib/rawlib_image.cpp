/*
 * Holds the pixel work done outside LibRaw: turning a picture, stretching its levels and decoding
 * an embedded JPEG. The JPEG side reports errors by jumping out of the decoder, so the decoder's
 * state is owned by the outer function and the risky calls sit in an inner one. The level stretch
 * is one template for both depths and works in place, while turning builds a new image.
 */
#include "rawlib/rawlib_image.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <vector>

namespace rawlib {

// Walks the output and looks up the source pixel for each position. With flip 6 a 3 by 2 source
// becomes 2 wide and 3 high, and output (0, 0) reads source row 1, column 0: the bottom left
// corner moves to the top left, a clockwise quarter turn.
RgbImage applyFlip(RgbImage source, int flip)
{
    flip &= 7;
    if (flip == 0)
        return source;
    const bool transpose = (flip & 4) != 0;
    RgbImage out;
    out.width = transpose ? source.height : source.width;
    out.height = transpose ? source.width : source.height;
    out.pixels.resize(source.pixels.size());
    for (int row = 0; row < out.height; ++row) {
        uint8_t* dst = out.pixels.data() + static_cast<size_t>(row) * out.rowBytes();
        for (int col = 0; col < out.width; ++col, dst += 3) {
            // The swap comes before the mirroring, so the mirror bits act on source rows and
            // columns; the other order would turn 5 and 6 the wrong way.
            int sr = transpose ? col : row;
            int sc = transpose ? row : col;
            if (flip & 2)
                sr = source.height - 1 - sr;
            if (flip & 1)
                sc = source.width - 1 - sc;
            const uint8_t* src = source.pixels.data() + static_cast<size_t>(sr) * source.rowBytes()
                + static_cast<size_t>(sc) * 3;
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return out;
}

namespace {

// Level stretching at either depth: each channel's darkest and brightest 0.1 % reach the ends
// of the scale. Samples go through memcpy: 16-bit rows live in byte buffers.
template <typename Sample> void stretchLevels(uint8_t* rgb, size_t pixelCount)
{
    constexpr size_t kLevels = size_t(1) << (8 * sizeof(Sample));
    constexpr int kTop = static_cast<int>(kLevels - 1);
    if (pixelCount == 0)
        return;
    auto load = [rgb](size_t i) {
        Sample v;
        std::memcpy(&v, rgb + i * sizeof(Sample), sizeof v);
        return v;
    };
    std::vector<std::vector<size_t>> histogram(3, std::vector<size_t>(kLevels, 0));
    for (size_t i = 0; i < pixelCount; ++i)
        for (size_t c = 0; c < 3; ++c)
            ++histogram[c][load(i * 3 + c)];
    // Integer division: 12 million pixels allow 12000 to be clipped at each end, and fewer than
    // 1000 allow none, so only empty levels are skipped.
    const size_t clip = pixelCount / 1000;
    std::vector<std::vector<Sample>> lut(3, std::vector<Sample>(kLevels));
    for (size_t c = 0; c < 3; ++c) {
        int low = 0;
        // Stops at the first level where the running count exceeds the allowance; the bound keeps
        // the index inside the table.
        for (size_t sum = 0; low < kTop && (sum += histogram[c][size_t(low)]) <= clip;)
            ++low;
        int high = kTop;
        for (size_t sum = 0; high > 0 && (sum += histogram[c][size_t(high)]) <= clip;)
            --high;
        for (int v = 0; v <= kTop; ++v) {
            // A channel with a single level, or nearly so, has no span to stretch and keeps its
            // values; this also keeps the divisor below above zero.
            if (high <= low) {
                lut[c][size_t(v)] = static_cast<Sample>(v);
                continue;
            }
            // With low 10 and high 210, an 8-bit 60 becomes 50 * 255 / 200 = 63. At 16 bits the
            // product can pass 4 billion, hence the 64-bit arithmetic.
            const int64_t scaled = int64_t(v - low) * kTop / (high - low);
            lut[c][size_t(v)] = static_cast<Sample>(std::clamp<int64_t>(scaled, 0, kTop));
        }
    }
    for (size_t i = 0; i < pixelCount; ++i)
        for (size_t c = 0; c < 3; ++c) {
            const Sample v = lut[c][load(i * 3 + c)];
            std::memcpy(rgb + (i * 3 + c) * sizeof(Sample), &v, sizeof v);
        }
}

} // namespace

void autoAdjustLevels(uint8_t* rgb, size_t pixelCount)
{
    stretchLevels<uint8_t>(rgb, pixelCount);
}

void autoAdjustLevels16(uint8_t* rgb, size_t pixelCount)
{
    stretchLevels<uint16_t>(rgb, pixelCount);
}

namespace {

// The manager must stay the first member: libjpeg only knows its address, and the error handler
// casts that back to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg does not expect this handler to return, so control goes back to the setjmp in
// decodeInto, which then answers false.
void jpegErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(error->jump, 1);
}

void jpegSilence(j_common_ptr, int)
{
}

// Everything that must survive a longjmp lives outside this function's C++ objects.
bool decodeInto(jpeg_decompress_struct& info, JpegError& error, const uint8_t* data, size_t size,
    int minLongSide, RgbImage& out)
{
    if (setjmp(error.jump) != 0)
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    const unsigned longSide = std::max(info.image_width, info.image_height);
    unsigned denom = 1;
    // Halves while the result still reaches the wanted side, down to an eighth. For 6000 pixels
    // and a wanted 1000 it stops at 4, giving 1500, because 750 would be too small.
    while (denom < 8 && longSide / (denom * 2) >= static_cast<unsigned>(minLongSide))
        denom *= 2;
    info.scale_num = 1;
    info.scale_denom = denom;
    info.out_color_space = JCS_RGB;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    // The output size is known only once decompression has started. It is checked before the
    // buffer is allocated, which caps a picture at 64 * 1024 * 1024 pixels.
    if (info.output_components != 3 || info.output_width == 0 || info.output_height == 0
        || info.output_width > 65535 || info.output_height > 65535
        || uint64_t(info.output_width) * info.output_height > (uint64_t(64) << 20))
        return false;
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.pixels.resize(out.rowBytes() * static_cast<size_t>(out.height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() + out.rowBytes() * info.output_scanline;
        // The call advances output_scanline, which both ends the loop and places the next row.
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

bool decodeJpegReduced(const uint8_t* data, size_t size, int minLongSide, RgbImage& out)
{
    if (data == nullptr || size < 4)
        return false;
    jpeg_decompress_struct info {};
    JpegError error {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegSilence;
    const bool ok = decodeInto(info, error, data, size, minLongSide, out);
    // Reached on success, refusal and jump alike, so the decoder's memory is released once. After
    // a failure `out` may hold a partly filled picture.
    jpeg_destroy_decompress(&info);
    return ok;
}

} // namespace rawlib
