/*
 * Decodes small embedded pictures into a bitmap, through libjpeg for JPEG data and libtiff for
 * other kinds. For a directory, the compression tag picks the route: an old-style JPEG thumbnail
 * is measured, loaded into memory and decompressed there, while other images are read by libtiff
 * through callbacks on the directory's own stream. Width and height are checked before a bitmap is
 * allocated, and a failed decode frees the bitmap again. The stream position is moved and not
 * restored.
 */
#include "metadata/exif_thumbnail.h"

#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "metadata/exif_directory.h"
#include "metadata/jpeg_metadata_step.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>
#include <vector>

namespace pelmora {

namespace {

constexpr uint16_t kCompression = 259;
constexpr uint16_t kJpegInterchangeFormat = 513;
constexpr uint16_t kJpegInterchangeLength = 514;
constexpr uint32_t kOldJpeg = 6;
// Ceiling of 64 MiB for one allocation inside libtiff, so that a damaged tag cannot ask for more.
constexpr tmsize_t kMaxLibtiffAlloc = 64 << 20;

// `pub` has to stay the first member: libjpeg knows only a pointer to it, and jpegErrorExit casts
// that pointer back to reach `jump`.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default handler ends the process; this
// one jumps back to the setjmp in decodeJpegBuffer.
extern "C" void jpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Drops warnings and trace messages; damage that libjpeg can recover from does not stop the
// decoding.
extern "C" void jpegSilent(j_common_ptr, int)
{
}

// Turns an exception into false, because one that left this function would skip the callers'
// libjpeg and libtiff clean-up.
bool allocateQuietly(TIEBitmap& out, int w, int h, TIEPixelFormat format)
{
    try {
        out.Allocate(w, h, format);
        return true;
    } catch (...) {
        return false;
    }
}

// A `maxSide` of zero or less means no limit, but both sides must still be positive. With 400, a
// 400 x 300 picture fits and a 401 x 10 one does not.
bool sideFits(long w, long h, int maxSide)
{
    return w > 0 && h > 0 && (maxSide <= 0 || (w <= maxSide && h <= maxSide));
}

// libtiff reads through these from our stream, offsets counted from the TIFF base.
struct TiffClient {
    TIEStream* stream;
    int64_t base;
    int64_t size;
};

extern "C" tmsize_t tiffRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* c = static_cast<TiffClient*>(h);
    return n < 0 ? 0 : static_cast<tmsize_t>(c->stream->Read(buf, static_cast<size_t>(n)));
}
extern "C" tmsize_t tiffWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}
// Translates between libtiff's offsets and the stream's: with a base of 12, an absolute seek to 8
// goes to stream position 20 and answers 8. A target before the base is refused with -1.
extern "C" toff_t tiffSeek(thandle_t h, toff_t off, int whence)
{
    auto* c = static_cast<TiffClient*>(h);
    int64_t target = static_cast<int64_t>(off);
    if (whence == SEEK_CUR)
        target += c->stream->Position() - c->base;
    else if (whence == SEEK_END)
        target += c->size - c->base;
    if (target < 0)
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(c->stream->Seek(c->base + target) - c->base);
}
// The stream belongs to the caller, so closing the TIFF handle leaves it open.
extern "C" int tiffClose(thandle_t)
{
    return 0;
}
extern "C" toff_t tiffSize(thandle_t h)
{
    auto* c = static_cast<TiffClient*>(h);
    return static_cast<toff_t>(c->size - c->base);
}
extern "C" int tiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}
extern "C" void tiffUnmap(thandle_t, void*, toff_t)
{
}
// A nonzero answer marks the message as handled, which keeps libtiff from passing it on to its
// global handlers.
extern "C" int tiffQuiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

bool decodeWithLibtiff(const ExifDirectory& dir, int index, TIEBitmap& out)
{
    TiffClient client {dir.stream(), dir.base(), dir.streamSize()};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffQuiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxLibtiffAlloc);
    client.stream->Seek(client.base);
    // The "m" in the mode turns memory mapping off, so all data comes through tiffRead. `client`
    // lives in this stack frame, so the handle must be closed before the function returns.
    TIFF* tif = TIFFClientOpenExt("exif", "rm", &client, tiffRead, tiffWrite, tiffSeek, tiffClose,
        tiffSize, tiffMap, tiffUnmap, opts);
    TIFFOpenOptionsFree(opts);
    if (tif == nullptr)
        return false;
    bool ok = false;
    uint32_t w = 0, h = 0;
    // The size is checked on the values libtiff itself reads, as these decide the buffers below:
    // at most 400 x 400 pixels, or 640000 bytes of raster.
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(index))
        && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)
        && sideFits(w, h, kMaxExifThumbnailSide)
        && allocateQuietly(
            out, static_cast<int>(w), static_cast<int>(h), TIEPixelFormat::ie24RGB)) {
        std::vector<uint32_t> raster(size_t(w) * h);
        // The top-left orientation makes raster row 0 the top row, matching ScanLine(y) below; the
        // final 0 lets libtiff go on after a decoding error where it can.
        ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
        for (uint32_t y = 0; ok && y < h; ++y) {
            uint8_t* row = out.ScanLine(static_cast<int>(y));
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t p = raster[size_t(y) * w + x];
                // The 24-bit rows hold blue first, the same order that JCS_EXT_BGR gives in
                // decodeJpegBuffer.
                row[3 * x] = static_cast<uint8_t>(TIFFGetB(p));
                row[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(p));
                row[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(p));
            }
        }
    }
    TIFFClose(tif);
    return ok;
}

} // namespace

bool decodeJpegBuffer(const uint8_t* data, size_t size, TIEBitmap& out, int maxSide)
{
    out.FreeImage();
    jpeg_decompress_struct cinfo {};
    JpegErrorManager err {};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegSilent;
    // Errors from any libjpeg call below land here. `cinfo` starts zeroed, so destroying it works
    // even if the error came before its creation was complete.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        out.FreeImage();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const bool grey = cinfo.num_components == 1;
    // This must follow jpeg_read_header, which sets a default output colour space. A colour model
    // libjpeg cannot convert to BGR, such as CMYK, raises an error and ends in the setjmp branch.
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    if (!sideFits(cinfo.image_width, cinfo.image_height, maxSide)
        || !allocateQuietly(out, static_cast<int>(cinfo.image_width),
            static_cast<int>(cinfo.image_height),
            grey ? TIEPixelFormat::ie8g : TIEPixelFormat::ie24RGB)) {
        jpeg_destroy_decompress(&cinfo);
        out.FreeImage();
        return false;
    }
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.ScanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool decodeJpegAt(TIEStream& stream, int64_t position, int64_t length, TIEBitmap& out, int maxSide)
{
    out.FreeImage();
    int w = 0, h = 0;
    // The frame size is read from the stream first, so an oversized picture is refused before
    // memory for its bytes is allocated.
    if (position < 0 || length <= 0 || !readJpegFrameSize(stream, position, position + length, w, h)
        || !sideFits(w, h, maxSide))
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    stream.Seek(position);
    if (!stream.ReadExact(bytes.data(), bytes.size()))
        return false;
    return decodeJpegBuffer(bytes.data(), bytes.size(), out, maxSide);
}

void decodeDirectoryImage(const ExifDirectory& dir, int directoryIndex, TIEBitmap& out)
{
    out.FreeImage();
    if (dir.stream() == nullptr || dir.entries().empty())
        return;
    if (dir.singleValue(kCompression, 1) == kOldJpeg
        && dir.find(kJpegInterchangeFormat) != nullptr) {
        // The tag's offset counts from the TIFF header: a base of 12 and an offset of 500 give
        // stream position 512.
        const int64_t start = dir.base() + dir.singleValue(kJpegInterchangeFormat, 0);
        const int64_t length = dir.singleValue(kJpegInterchangeLength, 0);
        if (start + length <= dir.streamSize())
            decodeJpegAt(*dir.stream(), start, length, out, kMaxExifThumbnailSide);
        // Returns even when the JPEG could not be decoded; libtiff is not tried for such a
        // directory.
        return;
    }
    // Tests the width (256) and height (257) tags before libtiff is opened at all; a side of 0 is
    // refused too.
    if (!sideFits(dir.singleValue(256, 0), dir.singleValue(257, 0), kMaxExifThumbnailSide))
        return;
    // libtiff can fail after the bitmap was allocated, so a partly filled one is dropped here.
    if (!decodeWithLibtiff(dir, directoryIndex, out))
        out.FreeImage();
}

} // namespace pelmora
