/* The contract between the image platform and its ImageMagick module (pelmora_magick.so).
 *
 * ImageMagick and the libraries it pulls in are loaded only when a file of one of its formats
 * is first read, never at program start. Plain C, like the RAW plug-in's contract: no C++ type,
 * exception or allocation crosses; pixels go straight into the host's rows. */
#ifndef PELMORA_MAGICK_MODULE_ABI_H
#define PELMORA_MAGICK_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a read found out about the picture. */
typedef struct {
    int32_t width;
    int32_t height;
    int32_t depth;    /* bits per sample, 1..16 */
    int32_t samples;  /* 1 (grey or palette) or 3, plus 1 with alpha */
    int32_t hasAlpha; /* non-zero: an alpha plane follows the colours */
    int32_t cmyk;     /* non-zero: the colours are inks */
    int32_t dpiX;     /* 0: the file states no resolution */
    int32_t dpiY;
    int32_t paletteSize;       /* entries of palette in use, 0 without a palette */
    uint8_t palette[256][3];   /* R, G, B */
    const uint8_t* iccProfile; /* the file's colour profile, null without one; valid only
                                * during the `begin` call */
    size_t iccProfileSize;
} PMG_ImageInfo;

/* How the host wants the colour rows: B, G, R bytes; R, G, B 16-bit samples in the machine's
 * order; or C, M, Y, K ink bytes (only for a picture whose `cmyk` is set). */
enum { PMG_LAYOUT_REFUSE = 0, PMG_LAYOUT_BGR8 = 1, PMG_LAYOUT_RGB16 = 2, PMG_LAYOUT_CMYK8 = 3 };

/* Where a read goes. `begin` gets the picture's description, in a parameters-only read too,
 * and answers the layout of the colour rows (PMG_LAYOUT_REFUSE ends the read with
 * PMG_REFUSED). For the pixels, `colourRow` and `alphaRow` answer row y's memory (width
 * samples of the chosen layout; width bytes of alpha), and `rowDone` answers zero to stop (the
 * read ends with PMG_ABORTED). YCbCr pictures are turned into sRGB before they are handed on. */
typedef struct {
    int32_t (*begin)(const PMG_ImageInfo* info, void* context);
    void* (*colourRow)(int32_t y, void* context);
    uint8_t* (*alphaRow)(int32_t y, void* context);
    int32_t (*rowDone)(int32_t y, void* context);
    void* context;
} PMG_PixelSink;

/* What the module may spend on one picture; beyond it the library refuses the picture. */
typedef struct {
    uint64_t maxDimension; /* pixels of width, and of height */
    uint64_t maxPixels;    /* width times height */
    uint64_t maxMemory;    /* bytes of pixel cache in memory */
    uint64_t maxFrames;    /* pictures in one file */
} PMG_Limits;

enum { PMG_OK = 0, PMG_FAILED = 1, PMG_REFUSED = 2, PMG_ABORTED = 3 };

/* Sets ImageMagick up, once: only the `count` coders named may read, nothing may run a
 * delegate program or follow an indirection. Answers non-zero on success. */
typedef int32_t (*PMG_InitializeFunc)(
    const char* const* coders, int32_t count, const PMG_Limits* limits);
/* Reads `size` bytes with exactly the coder named (never by content). With `pingOnly`
 * non-zero only the description goes to `sink`; otherwise the pixels follow. On PMG_FAILED,
 * `message` (capacity bytes, zero-terminated) holds the reason. */
typedef int32_t (*PMG_ReadFunc)(const char* coder, const uint8_t* data, size_t size,
    int32_t pingOnly, const PMG_PixelSink* sink, char* message, int32_t capacity);
/* Non-zero when the policy set up by PMG_Initialize lets the coder read. */
typedef int32_t (*PMG_CoderReadableFunc)(const char* coder);

#define PMG_SYM_INITIALIZE "PMG_Initialize"
#define PMG_SYM_READ "PMG_Read"
#define PMG_SYM_CODERREADABLE "PMG_CoderReadable"

#define PMG_EXPORT __attribute__((visibility("default")))
PMG_EXPORT int32_t PMG_Initialize(
    const char* const* coders, int32_t count, const PMG_Limits* limits);
PMG_EXPORT int32_t PMG_Read(const char* coder, const uint8_t* data, size_t size, int32_t pingOnly,
    const PMG_PixelSink* sink, char* message, int32_t capacity);
PMG_EXPORT int32_t PMG_CoderReadable(const char* coder);

#ifdef __cplusplus
}
#endif

#endif /* PELMORA_MAGICK_MODULE_ABI_H */
