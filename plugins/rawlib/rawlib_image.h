#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace rawlib {

// An allocator that leaves new elements uninitialised: pixel buffers are written in full right
// after they are sized, and zeroing megabytes first is measurable on the thumbnail path.
template <typename T> struct DefaultInitAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template <typename U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using PixelBuffer = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

// 8-bit RGB rows, R, G, B order, no padding: the layout of previews (developments may be 16-bit).
struct RgbImage {
    int width = 0;
    int height = 0;
    PixelBuffer pixels;

    size_t rowBytes() const { return static_cast<size_t>(width) * 3; }
};

// Turns an image by a LibRaw flip code (bit 4: transpose, bit 2: mirror rows, bit 1: mirror
// columns; 0 none, 3 = 180, 5 = 90 CCW, 6 = 90 CW), the way LibRaw turns developed pictures.
RgbImage applyFlip(RgbImage source, int flip);

// Stretches each channel so that its darkest and brightest 0.1 % reach 0 and 255.
void autoAdjustLevels(uint8_t* rgb, size_t pixelCount);
// The same for 16-bit R, G, B samples (machine byte order), up to 65535.
void autoAdjustLevels16(uint8_t* rgb, size_t pixelCount);

// Decodes a JPEG into RGB, reduced by the DCT scaling of the decoder so that the longer side
// stays at or above `minLongSide`. Answers false for data the decoder refuses.
bool decodeJpegReduced(const uint8_t* data, size_t size, int minLongSide, RgbImage& out);

} // namespace rawlib
