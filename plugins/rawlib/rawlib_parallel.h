#pragma once

#include <libraw.h>

#include <cstdint>

namespace rawlib {

// LibRaw with its hot loops spread over every core. LibRaw leaves exactly these loops open to
// subclasses; each version here computes what LibRaw's own computes, band by band, so the
// developed picture is the same to the bit. Its big working buffers go on huge pages, which
// spares most of the page faults of a first pass over hundreds of megabytes.
class ParallelLibRaw : public LibRaw {
public:
    ParallelLibRaw()
        : LibRaw(LIBRAW_OPTIONS_NONE)
    {
    }

    // Call while the raw data is being read: puts the raw buffer on huge pages, once.
    void adviseRawBuffer();

    // Writes the developed picture as 8-bit B, G, R rows, `stride` bytes apart, exactly as
    // copy_mem_image(first, stride, 1) does, in parallel bands. Rows of the working image that
    // are done with go back to the system as they are copied, so the output grows while the
    // working image shrinks. Only for 3 colours at 8 bits (get_mem_image_format).
    int copyBgrRows(uint8_t* first, int stride);

protected:
    void copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) override;
    void scale_colors_loop(float scale_mul[4]) override;
    void lin_interpolate_loop(int* code, int size) override;
    void convert_to_rgb_loop(float out_cam[3][4]) override;

private:
    int whiteForCurve();

    bool m_rawAdvised = false;
};

} // namespace rawlib
