/*
 * Reads one page of a TIFF stream through libtiff into a bitmap and fills the parameter record on
 * the way. The page's tags are first gathered into a small layout description, which decides
 * between two routes: common strip layouts are read row by row in their own pixel format, and the
 * rest go through libtiff's ready-made RGBA conversion. Alpha, colour space, pixel format and
 * orientation are settled afterwards, in that order. The stream, the first libtiff error and the
 * open handle are tied together by a client object that must outlive the handle.
 */
#include "imaging/tiff_reader.h"

#include "codecs/pixel_profile.h"
#include "core/checked_size.h"
#include "core/ie_bitmap.h"
#include "core/ie_stream.h"
#include "core/pelmora_error.h"
#include "core/progress_rec.h"
#include "imaging/image_read_support.h"
#include "metadata/exif_metadata_read.h"
#include "metadata/exif_orientation.h"
#include "metadata/icc_profile.h"
#include "metadata/io_params_vals.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace pelmora {

namespace {

// libtiff talks to our stream through these; errors land in `lastError`.
struct TiffClient {
    TIEStream* stream = nullptr;
    std::string lastError;
};

tmsize_t clientRead(thandle_t h, void* buffer, tmsize_t size)
{
    auto* c = static_cast<TiffClient*>(h);
    // A size of zero or less is answered here, because a negative one would become a huge count in
    // the cast to size_t.
    return size <= 0 ? 0
                     : static_cast<tmsize_t>(c->stream->Read(buffer, static_cast<size_t>(size)));
}

tmsize_t clientWrite(thandle_t, void*, tmsize_t)
{
    // The handle is opened for reading only, so a write has nothing to do and reports zero bytes.
    return 0;
}

toff_t clientSeek(thandle_t h, toff_t offset, int whence)
{
    auto* c = static_cast<TiffClient*>(h);
    const SeekOrigin origin = whence == SEEK_CUR ? SeekOrigin::Current
        : whence == SEEK_END                     ? SeekOrigin::End
                                                 : SeekOrigin::Begin;
    // toff_t is unsigned, so an offset above INT64_MAX would turn negative in the cast below. It
    // is refused with -1, the value libtiff takes as a failed seek.
    if (offset > static_cast<toff_t>(INT64_MAX))
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(c->stream->Seek(static_cast<int64_t>(offset), origin));
}

int clientClose(thandle_t)
{
    // TIFFClose calls this, but the stream belongs to the caller and has to stay open, so nothing
    // is closed and success is reported.
    return 0;
}

toff_t clientSize(thandle_t h)
{
    return static_cast<toff_t>(static_cast<TiffClient*>(h)->stream->Size());
}

int noMap(thandle_t, void**, toff_t*)
{
    // Zero means the file can't be mapped into memory, which leaves libtiff to fetch its data
    // through clientRead.
    return 0;
}
void noUnmap(thandle_t, void*, toff_t)
{
}

int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    auto* c = static_cast<TiffClient*>(user);
    // Only the first message is kept, since later ones are often just consequences of it. A
    // message longer than the buffer is cut off by vsnprintf.
    if (c->lastError.empty())
        c->lastError = std::string(module != nullptr ? module : "") + ": " + text;
    // A nonzero answer tells libtiff the message is dealt with, so its global handler isn't called
    // as well.
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list)
{
    // Warnings are dropped: claiming them as handled keeps libtiff's global handler from printing
    // them.
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Opens the stream with handlers that belong to this handle alone, so reads running side by side
// don't mix their messages. The handle keeps a pointer to the client, which therefore has to live
// longer than the returned pointer. A failed open gives an empty pointer, with the reason in
// lastError if libtiff reported one.
TiffPtr openTiff(TiffClient& client)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &client);
    // Caps any single allocation libtiff makes, so a damaged file that claims an enormous tag or
    // strip fails instead of using up memory.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kIEMaxWholeFileBytes));
    // In the mode string "r" means reading and "m" turns memory mapping off. The handle copies
    // what it needs from the options, which is why they can be freed straight after.
    TIFF* tif = TIFFClientOpenExt("stream", "rm", &client, clientRead, clientWrite, clientSeek,
        clientClose, clientSize, noMap, noUnmap, options);
    TIFFOpenOptionsFree(options);
    return TiffPtr(tif);
}

// The tags that decide how a page is decoded. The initial values stand wherever a tag is missing
// and libtiff has no default for it, so a page without size tags keeps a width and height of 0.
struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t extraSamples = 0;
    uint16_t firstExtra = EXTRASAMPLE_UNSPECIFIED; // what the first extra sample holds
    bool tiled = false;
};

Layout readLayout(TIFF* tif)
{
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    // libtiff supplies no default for the photometric tag, so a missing one is guessed from the
    // sample count: three or more samples mean RGB, fewer mean grey with 0 as black.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    uint16_t* kinds = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &l.extraSamples, &kinds);
    // The array belongs to libtiff, so the one entry needed later is copied out instead of keeping
    // the pointer.
    if (l.extraSamples > 0 && kinds != nullptr)
        l.firstExtra = kinds[0];
    l.tiled = TIFFIsTiled(tif) != 0;
    return l;
}

// Translates libtiff's code into the record's own. This only informs the caller: decoding is left
// to libtiff, so a page with a scheme recorded as unknown may still be readable.
TIOTIFFCompression recordCompression(TIFF* tif, uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return TIOTIFFCompression::ioTIFF_UNCOMPRESSED;
    case COMPRESSION_CCITTRLE:
        return TIOTIFFCompression::ioTIFF_CCITT1D;
    case COMPRESSION_CCITTFAX3: {
        // One compression code covers both Group 3 variants, and the options tag tells them apart.
        // If the tag is missing, t4 stays 0 and the page is recorded as one-dimensional.
        uint32_t t4 = 0;
        TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &t4);
        return (t4 & GROUP3OPT_2DENCODING) ? TIOTIFFCompression::ioTIFF_G3FAX2D
                                           : TIOTIFFCompression::ioTIFF_G3FAX1D;
    }
    case COMPRESSION_CCITTFAX4:
        return TIOTIFFCompression::ioTIFF_G4FAX;
    case COMPRESSION_LZW:
        return TIOTIFFCompression::ioTIFF_LZW;
    case COMPRESSION_OJPEG:
        return TIOTIFFCompression::ioTIFF_OLDJPEG;
    case COMPRESSION_JPEG:
        return TIOTIFFCompression::ioTIFF_JPEG;
    case COMPRESSION_PACKBITS:
        return TIOTIFFCompression::ioTIFF_PACKBITS;
    case COMPRESSION_ADOBE_DEFLATE:
        return TIOTIFFCompression::ioTIFF_ZIP;
    case COMPRESSION_DEFLATE:
        return TIOTIFFCompression::ioTIFF_DEFLATE;
    default:
        return TIOTIFFCompression::ioTIFF_UNKNOWN;
    }
}

TIOTIFFPhotometInterpret recordPhotometric(uint16_t photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
        return TIOTIFFPhotometInterpret::ioTIFF_WHITEISZERO;
    case PHOTOMETRIC_MINISBLACK:
        return TIOTIFFPhotometInterpret::ioTIFF_BLACKISZERO;
    case PHOTOMETRIC_PALETTE:
        return TIOTIFFPhotometInterpret::ioTIFF_RGBPALETTE;
    case PHOTOMETRIC_MASK:
        return TIOTIFFPhotometInterpret::ioTIFF_TRANSPMASK;
    case PHOTOMETRIC_SEPARATED:
        return TIOTIFFPhotometInterpret::ioTIFF_CMYK;
    case PHOTOMETRIC_YCBCR:
        return TIOTIFFPhotometInterpret::ioTIFF_YCBCR;
    case PHOTOMETRIC_CIELAB:
        return TIOTIFFPhotometInterpret::ioTIFF_CIELAB;
    default:
        return TIOTIFFPhotometInterpret::ioTIFF_RGB;
    }
}

std::string textTag(TIFF* tif, uint32_t tag)
{
    const char* text = nullptr;
    // The text belongs to libtiff, so it is copied; a missing tag gives an empty string.
    return TIFFGetField(tif, tag, &text) && text != nullptr ? std::string(text) : std::string();
}

// Builds the 8-bit palette from the three 16-bit tables, each with 2^bits entries (16 for a 4-bit
// page). The list is cleared first, so a page without a usable colour map leaves no entries from
// an earlier read.
void readPalette(TIFF* tif, const Layout& l, std::vector<TRGB>& palette)
{
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    palette.clear();
    if (l.bits > 8 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b))
        return;
    const size_t count = size_t(1) << l.bits;
    // Some writers store 8-bit entries in the 16-bit table.
    const bool eightBit = std::all_of(r, r + count, [](uint16_t v) { return v < 256; })
        && std::all_of(g, g + count, [](uint16_t v) { return v < 256; })
        && std::all_of(b, b + count, [](uint16_t v) { return v < 256; });
    // Dividing by 257 maps the 16-bit range evenly onto bytes, since 65535 / 257 = 255 and 32896 /
    // 257 = 128. If no entry in the whole table reaches 256, the values are taken as bytes
    // already.
    auto byte = [eightBit](uint16_t v) { return static_cast<uint8_t>(eightBit ? v : v / 257u); };
    for (size_t i = 0; i < count; ++i)
        palette.push_back(CreateRGB(byte(r[i]), byte(g[i]), byte(b[i])));
}

// Copies the page's tags into the record. It has to run after the metadata read, whose EXIF
// resolutions it saves and puts back, and before readDirect, which takes its palette from the
// ColorMap filled here.
void fillParams(TIFF* tif, const Layout& l, TIOParamsVals& params)
{
    IESetReadGeometry(
        params, static_cast<int>(l.width), static_cast<int>(l.height), l.bits, l.samples);
    params.TIFF_COMPRESSION = recordCompression(tif, l.compression);
    params.TIFF_PHOTOMETINTEPRET = recordPhotometric(l.photometric);
    params.TIFF_PLANARCONF = l.planar;
    params.TIFF_BYTEORDER
        = TIFFIsBigEndian(tif) ? TIOByteOrder::ioBigEndian : TIOByteOrder::ioLittleEndian;
    params.TIFF_DOCUMENTNAME = textTag(tif, TIFFTAG_DOCUMENTNAME);
    params.TIFF_IMAGEDESCRIPTION = textTag(tif, TIFFTAG_IMAGEDESCRIPTION);
    params.TIFF_PAGENAME = textTag(tif, TIFFTAG_PAGENAME);
    uint16_t page = 0, pages = 0;
    // These numbers are what the tag claims and may differ from the real directory count, which
    // readTiff passes to SetImageCount.
    if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &pages)) {
        params.TIFF_PAGENUMBER = page;
        params.TIFF_PAGECOUNT = pages;
    }
    uint16_t fillOrder = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    // Kept for information only: libtiff hands out decoded rows with the highest bit first
    // whatever the file's fill order, and convertRow counts on that.
    params.TIFF_FILLORDER = fillOrder;
    readPalette(tif, l, params.ColorMap);
    uint32_t iccSize = 0;
    const uint8_t* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc != nullptr
        && IEIsICCProfile(std::span(icc, iccSize)))
        params.GetInputICC().data.assign(icc, icc + iccSize);
    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres)
        && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres)) {
        // The record holds dots per inch, so values per centimetre are multiplied by 2.54: 100 per
        // centimetre become 254. Results below 1 or from a million up are ignored and leave the
        // record's resolution as it was.
        const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        if (xres * factor >= 1 && yres * factor >= 1 && xres * factor < 1e6
            && yres * factor < 1e6) {
            // The EXIF resolutions keep the exact values the metadata read found.
            const double exifX = params.EXIF_XRESOLUTION;
            const double exifY = params.EXIF_YRESOLUTION;
            params.SetDpiX(static_cast<int>(xres * factor));
            params.SetDpiY(static_cast<int>(yres * factor));
            if (exifX > 0 && exifY > 0) {
                params.EXIF_XRESOLUTION = exifX;
                params.EXIF_YRESOLUTION = exifY;
            }
        }
    }
}

enum class Direct { None, Bilevel, Grey8, Grey16, Rgb8, Rgb16, Palette, Cmyk8 };

// The layouts read row by row; the rest go through libtiff's RGBA path.
Direct directKind(const Layout& l)
{
    // With extraSamples below samples the subtraction that follows leaves at least one colour
    // sample. Tiled pages can't be read by scanline, so they take the RGBA route.
    if (l.tiled || l.samples < 1 || l.extraSamples >= l.samples)
        return Direct::None;
    const int colour = l.samples - l.extraSamples;
    const bool grey
        = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    if (grey && colour == 1 && l.samples == 1)
        return l.bits == 1 ? Direct::Bilevel
            : l.bits == 8  ? Direct::Grey8
            : l.bits == 16 ? Direct::Grey16
                           : Direct::None;
    // Eight-bit RGB may carry one extra sample, which becomes the alpha plane. Sixteen-bit RGB
    // with an extra sample goes through the RGBA route instead.
    if (l.photometric == PHOTOMETRIC_RGB && colour == 3 && l.samples <= 4)
        return l.bits == 8                   ? Direct::Rgb8
            : l.bits == 16 && l.samples == 3 ? Direct::Rgb16
                                             : Direct::None;
    // Index widths have to divide 8 (1, 2, 4 or 8 bits), so that no index straddles two bytes when
    // convertRow unpacks them.
    if (l.photometric == PHOTOMETRIC_PALETTE && l.samples == 1 && l.bits <= 8 && (8 % l.bits) == 0)
        return Direct::Palette;
    if (l.photometric == PHOTOMETRIC_SEPARATED && l.samples == 4 && l.bits == 8) {
        return Direct::Cmyk8;
    }
    return Direct::None;
}

TIEPixelFormat directFormat(Direct kind)
{
    switch (kind) {
    case Direct::Bilevel:
        return TIEPixelFormat::ie1g;
    case Direct::Grey8:
        return TIEPixelFormat::ie8g;
    case Direct::Grey16:
        return TIEPixelFormat::ie16g;
    case Direct::Rgb8:
        return TIEPixelFormat::ie24RGB;
    case Direct::Rgb16:
        return TIEPixelFormat::ie48RGB;
    case Direct::Palette:
        return TIEPixelFormat::ie8p;
    case Direct::Cmyk8:
        return TIEPixelFormat::ieCMYK;
    case Direct::None:
        break;
    }
    return TIEPixelFormat::ienull;
}

// Files that store each sample in its own plane are read plane by plane (compressed strips
// allow no jumping between planes) into one interleaved copy of the image.
bool readPlanes(TIFF* tif, const Layout& l, size_t rowBytes, std::vector<uint8_t>& all)
{
    const size_t bytesPerSample = std::max<size_t>(1, l.bits / 8u);
    all.assign(checkedMul(rowBytes, l.height), 0);
    const size_t scanline = static_cast<size_t>(std::max<tmsize_t>(TIFFScanlineSize(tif), 0));
    // Sized for the larger of what libtiff writes and what the copy loop reads, so that neither
    // runs past the end if the two figures differ.
    std::vector<uint8_t> plane(std::max(scanline, l.width * bytesPerSample) + 8);
    for (uint16_t s = 0; s < l.samples; ++s) {
        for (uint32_t y = 0; y < l.height; ++y) {
            if (TIFFReadScanline(tif, plane.data(), y, s) < 0)
                return false;
            uint8_t* row = all.data() + static_cast<size_t>(y) * rowBytes;
            // Sample s of pixel x lands at (x * samples + s) * bytesPerSample. For 16-bit RGB, the
            // green sample (s = 1) of pixel 2 goes to byte (2 * 3 + 1) * 2 = 14.
            for (uint32_t x = 0; x < l.width; ++x)
                std::memcpy(&row[(static_cast<size_t>(x) * l.samples + s) * bytesPerSample],
                    &plane[static_cast<size_t>(x) * bytesPerSample], bytesPerSample);
        }
    }
    return true;
}

// Turns one interleaved row as libtiff delivers it into the bitmap's own layout. Only the grey
// kinds are ever inverted, because "white is zero" is a grey photometric. The input must hold a
// full row for the layout, which both buffers in readDirect are sized for.
void convertRow(Direct kind, const Layout& l, const uint8_t* in, TIEBitmap& out, int y)
{
    uint8_t* dst = out.ScanLine(y);
    const size_t w = l.width;
    const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
    switch (kind) {
    case Direct::Bilevel: // bitmap convention: 1 = white
        for (size_t i = 0; i < (w + 7) / 8; ++i)
            dst[i] = invert ? static_cast<uint8_t>(~in[i]) : in[i];
        break;
    case Direct::Grey8:
        for (size_t x = 0; x < w; ++x)
            dst[x] = invert ? static_cast<uint8_t>(255 - in[x]) : in[x];
        break;
    case Direct::Grey16:
        for (size_t x = 0; x < w; ++x) {
            uint16_t v;
            // Going through memcpy avoids reading a 16-bit value from an address that may not be
            // aligned for it. libtiff has already put the bytes into the machine's order.
            std::memcpy(&v, in + x * 2, 2);
            v = invert ? static_cast<uint16_t>(65535 - v) : v;
            std::memcpy(dst + x * 2, &v, 2);
        }
        break;
    case Direct::Rgb8: {
        uint8_t* alpha = l.samples == 4 ? out.AlphaChannel().ScanLine(y) : nullptr;
        for (size_t x = 0; x < w; ++x, in += l.samples) {
            // The 24-bit format stores blue first while TIFF stores red first, so the outer two
            // samples change places. The input pointer moves on by the sample count, which steps
            // over an alpha byte as well.
            dst[x * 3] = in[2];
            dst[x * 3 + 1] = in[1];
            dst[x * 3 + 2] = in[0];
            if (alpha != nullptr)
                alpha[x] = in[3];
        }
        break;
    }
    case Direct::Rgb16:
        // The samples keep their red, green, blue order in the 48-bit format, so the row is copied
        // as it is: three samples of two bytes per pixel.
        std::memcpy(dst, in, w * 6);
        break;
    case Direct::Palette:
        for (size_t x = 0; x < w; ++x) {
            // Indexes are packed from the highest bit down. With 4 bits, pixel 3 starts at bit 12,
            // which is byte 1 with a shift of 8 - 4 - 4 = 0, so the mask of 15 picks the low half.
            const size_t bit = x * l.bits;
            dst[x] = static_cast<uint8_t>(
                (in[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1));
        }
        break;
    case Direct::Cmyk8:
        std::memcpy(dst, in, w * 4);
        break;
    case Direct::None:
        break;
    }
}

std::string failureText(const TiffClient& client, const char* fallback)
{
    return client.lastError.empty() ? std::string(fallback)
                                    : std::string(fallback) + " (" + client.lastError + ")";
}

// Reads the page row by row into a bitmap of the matching format. Bad image data comes back as a
// failed result, while an abort leaves as an exception; in both cases the bitmap may be partly
// filled, which is harmless to the caller because readTiff passes in a local one.
TIEReadResult readDirect(TIFF* tif, const Layout& l, Direct kind, TIEBitmap& out,
    TiffClient& client, TProgressRec& progress, const std::vector<TRGB>& palette)
{
    out.Allocate(static_cast<int>(l.width), static_cast<int>(l.height), directFormat(kind));
    if (kind == Direct::Palette)
        out.Palette() = palette;
    const tmsize_t scanline = TIFFScanlineSize(tif);
    const size_t rowBytes
        = checkedMul(checkedMul(l.width, l.samples), std::max<size_t>(1, l.bits / 8u));
    // libtiff writes a scanline and convertRow reads pixels, so the buffer takes the larger need.
    // A bilevel row of 100 pixels has a 13-byte scanline but a rowBytes of 100.
    std::vector<uint8_t> row(
        std::max<size_t>(static_cast<size_t>(std::max<tmsize_t>(scanline, 0)), rowBytes) + 8);
    // With a single sample per pixel both planar settings store the same bytes, so such pages are
    // read directly.
    const bool planes = l.planar != PLANARCONFIG_CONTIG && l.samples > 1;
    std::vector<uint8_t> all;
    if (planes && !readPlanes(tif, l, rowBytes, all))
        return TIEReadResult::failure(failureText(client, "damaged or truncated TIFF image data"));
    TIERowProgress rows(progress, static_cast<int>(l.height));
    for (uint32_t y = 0; y < l.height; ++y) {
        const uint8_t* data = planes ? all.data() + static_cast<size_t>(y) * rowBytes : row.data();
        if (!planes && TIFFReadScanline(tif, row.data(), y, 0) < 0)
            return TIEReadResult::failure(
                failureText(client, "damaged or truncated TIFF image data"));
        convertRow(kind, l, data, out, static_cast<int>(y));
        if (!rows.row(static_cast<int>(y)))
            throw PelmoraError(ErrorCode::Aborted, "reading was aborted");
    }
    return TIEReadResult::success();
}

// Colours stored multiplied by their alpha become the colours themselves, as the picture's
// separate alpha plane expects.
void unpremultiply(TIEBitmap& picture)
{
    const TIEBitmap* alpha = picture.AlphaChannelOrNull();
    if (alpha == nullptr || picture.PixelFormat() != TIEPixelFormat::ie24RGB)
        return;
    for (int y = 0; y < picture.Height(); ++y) {
        uint8_t* p = picture.ScanLine(y);
        const uint8_t* a = alpha->ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x, p += 3) {
            // Zero alpha would divide by zero and has no colour left to recover; full alpha leaves
            // the colour unchanged.
            if (a[x] == 0 || a[x] == 255)
                continue;
            // Half the alpha is added to round to nearest: 64 at alpha 128 gives (16320 + 64) /
            // 128 = 128. The limit of 255 catches a stored colour larger than its alpha, which
            // would otherwise wrap around in the byte.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::min(255, (p[c] * 255 + a[x] / 2) / a[x]));
        }
    }
}

// Whether libtiff's RGBA interface hands the colours over multiplied by their alpha: as stored
// for associated alpha, and multiplied by libtiff itself for the unassociated alpha of colour
// data (grey data keeps its colours as stored).
bool rgbaPremultiplied(const Layout& l)
{
    if (l.extraSamples == 0)
        return false;
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK
        || l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_PALETTE;
    // An extra sample of any other kind answers false, and the colours are then left as libtiff
    // gave them.
    return l.firstExtra == EXTRASAMPLE_ASSOCALPHA
        || (l.firstExtra == EXTRASAMPLE_UNASSALPHA && !grey);
}

TIEReadResult readRgba(
    TIFF* tif, const Layout& l, TIEBitmap& out, TiffClient& client, TProgressRec& progress)
{
    char why[1024] = {};
    // Asking first gets a readable reason for a refusal. libtiff writes it into the buffer, which
    // has to hold 1024 characters.
    if (!TIFFRGBAImageOK(tif, why))
        return TIEReadResult::failure(std::string("unsupported TIFF layout: ") + why);
    std::vector<uint32_t> rgba(checkedMul(l.width, l.height));
    // A top-left origin puts the top row first, so raster row y is bitmap row y; libtiff's usual
    // origin is the bottom left. The last argument, 0, asks it not to stop at the first decoding
    // error.
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, rgba.data(), ORIENTATION_TOPLEFT, 0))
        return TIEReadResult::failure(failureText(client, "damaged or truncated TIFF image data"));
    out.Allocate(static_cast<int>(l.width), static_cast<int>(l.height), TIEPixelFormat::ie24RGB);
    uint8_t* alpha = nullptr;
    for (uint32_t y = 0; y < l.height; ++y) {
        uint8_t* dst = out.ScanLine(static_cast<int>(y));
        if (l.extraSamples > 0)
            alpha = out.AlphaChannel().ScanLine(static_cast<int>(y));
        const uint32_t* src = rgba.data() + static_cast<size_t>(y) * l.width;
        for (uint32_t x = 0; x < l.width; ++x) {
            dst[x * 3] = static_cast<uint8_t>(TIFFGetB(src[x]));
            dst[x * 3 + 1] = static_cast<uint8_t>(TIFFGetG(src[x]));
            dst[x * 3 + 2] = static_cast<uint8_t>(TIFFGetR(src[x]));
            if (alpha != nullptr)
                alpha[x] = static_cast<uint8_t>(TIFFGetA(src[x]));
        }
    }
    if (rgbaPremultiplied(l))
        unpremultiply(out);
    // The whole page is decoded in one libtiff call, so progress is reported just once, at the
    // end.
    progress.report(100);
    return TIEReadResult::success();
}

// Carries out the whole read: open, choose the page, describe it, fill the record, decode, then
// adjust. The picture is built in a local bitmap and moved out last, so a failure leaves the
// caller's bitmap as it was, though the record may already be filled.
TIEReadResult readTiff(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, TIEReadWhat what)
{
    stream.Seek(0);
    // Declared before the handle so that it is destroyed after it: closing still calls back into
    // the client.
    TiffClient client {&stream, {}};
    TiffPtr tif = openTiff(client);
    if (tif == nullptr)
        return TIEReadResult::failure(failureText(client, "not a readable TIFF file"));
    const int pages = static_cast<int>(TIFFNumberOfDirectories(tif.get()));
    const int page = params.TIFF_IMAGEINDEX;
    // Pages count from 0, and the range is checked before the cast, which could otherwise turn a
    // bad index into a valid one.
    if (page < 0 || page >= pages || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page)))
        return TIEReadResult::failure("the TIFF file has no page " + std::to_string(page));
    const Layout layout = readLayout(tif.get());
    // Comes before the sizes are cast to int and used for allocations further down.
    IECheckReadDimensions(layout.width, layout.height);
    bool aborting = false;
    // libtiff and the metadata reader share this stream, and opening the file has moved its
    // position, so it goes back to the start.
    stream.Seek(0);
    TIFFReadStreamMetadata(
        stream, params, TIFFMetadataReadOptions {false, true, nullptr, &aborting});
    params.SetImageCount(pages);
    fillParams(tif.get(), layout, params);
    if (what == TIEReadWhat::ParamsOnly)
        return TIEReadResult::success();
    TIEBitmap picture;
    const Direct kind = directKind(layout);
    const TIEReadResult result = kind == Direct::None
        ? readRgba(tif.get(), layout, picture, client, progress)
        : readDirect(tif.get(), layout, kind, picture, client, progress, params.ColorMap);
    if (!result.ok)
        return result;
    // Only the direct route needs this here. readRgba has already divided by alpha where
    // necessary, and doing it twice would brighten the colours.
    if (kind == Direct::Rgb8 && layout.firstExtra == EXTRASAMPLE_ASSOCALPHA)
        unpremultiply(picture);
    if (!params.ISNATIVEPIXELFORMAT && picture.PixelFormat() == TIEPixelFormat::ieCMYK)
        picture = IECmykPictureToSRGB(picture, params);
    else if (kind == Direct::None
        && (layout.photometric == PHOTOMETRIC_SEPARATED
            || layout.photometric == PHOTOMETRIC_CIELAB))
        IESetPixelsSRGB(params); // libtiff's own conversions aim at sRGB
    // Unless the caller wants native formats, everything but bilevel ends up as 24-bit colour,
    // 16-bit and palette pictures included.
    if (!params.ISNATIVEPIXELFORMAT && picture.PixelFormat() != TIEPixelFormat::ie1g)
        picture.ConvertTo24Bit();
    if (params.TIFF_ENABLEADJUSTORIENTATION)
        IEAdjustEXIFOrientation(picture, params.TIFF_ORIENTATION);
    // Taken from the finished picture because a quarter turn swaps the sides: a stored 4000x3000
    // page becomes 3000x4000. A ParamsOnly read returns earlier and keeps the stored size.
    params.WIDTH = picture.Width();
    params.HEIGHT = picture.Height();
    bitmap = std::move(picture);
    return TIEReadResult::success();
}

} // namespace

// Callers have to expect both outcomes: a failed result for an unreadable file, and a PelmoraError
// when the read is aborted.
TIEReadResult IEReadTiff(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
    TProgressRec& progress, TIEReadWhat what)
{
    return readTiff(stream, bitmap, params, progress, what);
}

} // namespace pelmora
