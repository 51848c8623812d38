/*
 * Runs the JPEG library's own compression up to quantisation and catches the blocks where the
 * entropy coder would take them. A probe compression over the full height gives the plane sizes
 * and the MCU height, from which ComputeJpegCoefficients cuts strips of whole MCU rows. Each strip
 * has its own compression object, and all strips write into the same planes. They need no lock,
 * because no two strips hold the same MCU row.
 */
#include "codecs/jpeg_coefficients.h"

#include "codecs/cmyk_conversion.h"
#include "codecs/jpeg_error_manager.h"
#include "codecs/jpeg_settings.h"
#include "core/checked_size.h"
#include "core/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <jpegint.h>
#include <type_traits>

namespace pelmora {

// Room for the padded blocks at 64 coefficients of two bytes, 128 bytes a block: 80 x 60 blocks
// take 614,400 bytes. The products are checked for overflow.
JpegCoefficientPlane::JpegCoefficientPlane(
    int hSamp, int vSamp, int blocksWide, int blocksHigh, int paddedWide, int paddedHigh)
    : m_hSamp(hSamp)
    , m_vSamp(vSamp)
    , m_blocksWide(blocksWide)
    , m_blocksHigh(blocksHigh)
    , m_paddedWide(paddedWide)
    , m_paddedHigh(paddedHigh)
    , m_data(
          checkedMul(checkedMul(static_cast<size_t>(paddedWide), static_cast<size_t>(paddedHigh)),
              64 * sizeof(int16_t)))
{
}

namespace {

// Swallows what the library writes: only the coefficients of a strip are wanted.
struct NullDestination {
    jpeg_destination_mgr pub {};
    JOCTET buffer[4096];
};
// The hooks cast cinfo->dest back to the whole object, which needs `pub` to share its address.
static_assert(std::is_standard_layout_v<NullDestination>);

void nullInit(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<NullDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = sizeof(dest->buffer);
}

// Rewinding the buffer discards its content. TRUE tells the library that there is room again;
// FALSE would ask it to suspend.
boolean nullEmpty(j_compress_ptr cinfo)
{
    nullInit(cinfo);
    return TRUE;
}

void nullTerm(j_compress_ptr)
{
}

// One compression object that exists only to run the library's front end; destroyed on every
// path. Errors are its own: they must not touch the caller's abort flag from another thread.
class FrontEnd {
public:
    FrontEnd()
    {
        // The error hook sets the abort flag through this record, so a failing strip marks its own
        // m_aborted.
        m_progress.Aborting = &m_aborted;
        m_cinfo.err = InitJpegErrorManager(m_errors, m_progress);
        try {
            jpeg_create_compress(&m_cinfo);
        } catch (...) {
            // The destructor does not run when a constructor throws, so what the library has
            // allocated by then is released here.
            jpeg_destroy_compress(&m_cinfo);
            throw;
        }
        m_destination.pub.init_destination = nullInit;
        m_destination.pub.empty_output_buffer = nullEmpty;
        m_destination.pub.term_destination = nullTerm;
        m_cinfo.dest = &m_destination.pub;
    }
    ~FrontEnd() { jpeg_destroy_compress(&m_cinfo); }
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // The save's settings as one sequential pass over `height` rows: the DCT and quantisation
    // of a progressive or optimised save are the same; only the coding differs.
    jpeg_compress_struct& start(int width, int height, const TIOParamsVals& params)
    {
        ConfigureJpegCompression(m_cinfo, width, height, params);
        // Without a scan list the library runs one sequential scan, and without optimised coding
        // it needs no statistics pass. Each MCU therefore reaches the coder once, as the counter
        // in captureMcu requires.
        m_cinfo.scan_info = nullptr;
        m_cinfo.num_scans = 0;
        m_cinfo.optimize_coding = FALSE;
        jpeg_start_compress(&m_cinfo, FALSE);
        return m_cinfo;
    }

private:
    bool m_aborted = false;
    TProgressRec m_progress;
    JpegErrorManager m_errors;
    NullDestination m_destination;
    jpeg_compress_struct m_cinfo {};
};

// Stands in for the entropy coder of a strip: each MCU's blocks go into the planes, in zig-zag
// order, at the place the MCU counter gives them.
struct CaptureCoder {
    jpeg_entropy_encoder pub {};
    JpegCoefficients* out = nullptr;
    int firstMcuRow = 0; // of this strip in the whole picture
    size_t mcuCount = 0;
};
static_assert(std::is_standard_layout_v<CaptureCoder>);

void captureStart(j_compress_ptr, boolean)
{
}

void captureFinish(j_compress_ptr)
{
}

// Turns the running MCU count into a position. With 40 MCUs per row and firstMcuRow 32, count 85
// is row 34, column 5; a component with 2 x 2 blocks per MCU then fills block rows 68 and 69,
// columns 10 and 11.
boolean captureMcu(j_compress_ptr cinfo, JBLOCKROW* mcuData)
{
    auto& self = *reinterpret_cast<CaptureCoder*>(cinfo->entropy);
    const auto perRow = static_cast<size_t>(cinfo->MCUs_per_row);
    const int mcuRow = self.firstMcuRow + static_cast<int>(self.mcuCount / perRow);
    const int mcuCol = static_cast<int>(self.mcuCount % perRow);
    ++self.mcuCount;
    int blkn = 0;
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const jpeg_component_info& comp = *cinfo->cur_comp_info[ci];
        JpegCoefficientPlane& plane = self.out->planes[static_cast<size_t>(comp.component_index)];
        for (int y = 0; y < comp.MCU_height; ++y) {
            for (int x = 0; x < comp.MCU_width; ++x) {
                // The library lays out an MCU component by component, each row by row, so one
                // running index follows these loops.
                const JCOEF* natural = mcuData[blkn++][0];
                int16_t* zigzag
                    = plane.block(mcuRow * comp.MCU_height + y, mcuCol * comp.MCU_width + x);
                for (int k = 0; k < DCTSIZE2; ++k)
                    zigzag[k] = natural[jpeg_natural_order[k]];
            }
        }
    }
    return TRUE;
}

// With a largest vertical sampling factor of 2 this is 16 picture rows.
int iMcuHeight(const jpeg_compress_struct& cinfo)
{
    return cinfo.max_v_samp_factor * DCTSIZE;
}

// Needs a started compression, since the library works out the MCU fields only then. For a width
// of 100 with 2 x 2 luma sampling there are 7 MCUs: luma has 13 real blocks across and is padded
// to 14.
void allocatePlanes(const jpeg_compress_struct& cinfo, JpegCoefficients& out)
{
    out.planes.clear();
    out.mcusWide = static_cast<int>(cinfo.MCUs_per_row);
    out.mcusHigh = static_cast<int>(cinfo.MCU_rows_in_scan);
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        const jpeg_component_info& comp = cinfo.comp_info[ci];
        out.planes.emplace_back(comp.h_samp_factor, comp.v_samp_factor,
            static_cast<int>(comp.width_in_blocks), static_cast<int>(comp.height_in_blocks),
            out.mcusWide * comp.MCU_width, out.mcusHigh * comp.MCU_height);
    }
}

void feedStrip(jpeg_compress_struct& cinfo, const TIEBitmap& bitmap, int y0)
{
    const bool cmyk = cinfo.in_color_space == JCS_CMYK;
    const size_t width = static_cast<size_t>(bitmap.Width());
    std::vector<uint8_t> cmykRow(cmyk ? width * 4 : 0);
    // The library advances next_scanline with each row it takes. Its image_height is the strip's
    // height, so y0 is added to find the row in the bitmap.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = y0 + static_cast<int>(cinfo.next_scanline);
        // The library only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.ScanLine(y));
        if (cmyk) {
            ConvertBGRToInvertedCMYK(row, cmykRow.data(), width);
            row = cmykRow.data();
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
}

// Runs as one parallel task. The library's coder has to be replaced after the start, which would
// otherwise install its own over the capture, and before the first row is fed. The replaced coder
// lives in the library's memory pool and is released with it.
void computeStrip(
    const TIEBitmap& bitmap, const TIOParamsVals& params, int y0, int y1, JpegCoefficients& out)
{
    FrontEnd front;
    jpeg_compress_struct& cinfo = front.start(bitmap.Width(), y1 - y0, params);
    CaptureCoder capture;
    capture.pub.start_pass = captureStart;
    capture.pub.encode_mcu = captureMcu;
    capture.pub.finish_pass = captureFinish;
    capture.out = &out;
    // Exact, because strips begin at a multiple of the MCU height.
    capture.firstMcuRow = y0 / iMcuHeight(cinfo);
    // The library's own coder was started for this pass already; from here on the blocks
    // come to the capture instead.
    cinfo.entropy = &capture.pub;
    feedStrip(cinfo, bitmap, y0);
    jpeg_finish_compress(&cinfo);
}

} // namespace

JpegCoefficients AllocateJpegCoefficients(int width, int height, const TIOParamsVals& params)
{
    // Started only to have the library work out the layout; no row is ever fed to it.
    FrontEnd probe;
    JpegCoefficients out;
    allocatePlanes(probe.start(width, height, params), out);
    return out;
}

bool ComputeJpegCoefficients(const TIEBitmap& bitmap, const TIOParamsVals& params,
    const JpegStripOptions& options, TProgressRec& progress, JpegCoefficients& out)
{
    const int height = bitmap.Height();
    int stripRows = 0;
    {
        FrontEnd probe;
        const jpeg_compress_struct& cinfo = probe.start(bitmap.Width(), height, params);
        allocatePlanes(cinfo, out);
        const int unit = iMcuHeight(cinfo);
        // A width of 4000 with the default 524,288 pixels wants 131 rows, rounded up to 144 for
        // MCUs 16 rows high. A bitmap wider than the minimum still gets one row before rounding.
        // The cap is the picture height, also rounded up, so the strip height stays a multiple of
        // the unit.
        const int64_t wanted = std::max<int64_t>(1, options.minStripPixels / bitmap.Width());
        stripRows = static_cast<int>(std::min<int64_t>((wanted + unit - 1) / unit * unit,
            (static_cast<int64_t>(height) + unit - 1) / unit * unit));
    }
    // 1000 rows in strips of 144 make 7 strips, the last one 136 rows high. Only the last can end
    // inside an MCU row, where the library pads it as it would the end of the picture.
    const size_t strips = static_cast<size_t>((height + stripRows - 1) / stripRows);
    // Added to by the strip tasks and read by the progress callback.
    std::atomic<int> rowsDone {0};
    const double percentPerRow = 100.0 / height;
    const bool complete = RunParallelTasks(
        strips, options.threads,
        [&](size_t s) {
            const int y0 = static_cast<int>(s) * stripRows;
            const int y1 = std::min(height, y0 + stripRows);
            computeStrip(bitmap, params, y0, y1, out);
            rowsDone.fetch_add(y1 - y0);
        },
        [&] {
            progress.report(static_cast<int>(rowsDone.load() * percentPerRow));
            return !progress.aborted();
        });
    // The percentage is truncated and polled, so it may not have reached 100 by itself.
    if (complete)
        progress.report(100);
    // The flag is read once more, as it can be set after the last poll.
    return complete && !progress.aborted();
}

} // namespace pelmora
