/*
 * Resamples a bitmap to a new size with a separable three-lobe Lanczos filter. IEResample settles
 * the pixel format and sample type, and resampleInto prepares the alpha channel and starts the
 * bands. One RowResampler, shared by all bands, turns source rows into output rows with weight
 * tables computed once in its constructor. The bands only read the source, and the finished result
 * replaces the caller's bitmap at the end.
 */
#include "imaging/image_ops.h"
#include "imaging/parallel_rows.h"

#include "core/pelmora_error.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace pelmora {

namespace {

constexpr double kLobes = 3.0;

double lanczos(double x)
{
    x = std::abs(x);
    // The formula below would be 0/0 at zero, where the kernel's limit is 1.
    if (x < 1e-12)
        return 1.0;
    if (x >= kLobes)
        return 0.0;
    const double px = std::numbers::pi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The source span and the weights of every output pixel along one axis. When shrinking, the
// kernel is widened by the reduction factor so that every source pixel contributes; near the
// borders the taps that fall outside are dropped and the rest renormalised.
struct AxisWeights {
    // first, count and offset are indexed by output pixel. weights is one flat array with the taps
    // of all output pixels back to back, so a pixel's taps start at its offset.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<size_t> offset;
    std::vector<float> weights;
};

AxisWeights axisWeights(int inSize, int outSize)
{
    const double scale = static_cast<double>(inSize) / outSize;
    // Held at 1 or more: when enlarging, the kernel keeps its natural width and interpolates
    // between source pixels.
    const double stretch = std::max(scale, 1.0);
    const double support = kLobes * stretch;
    AxisWeights axis;
    std::vector<double> w;
    for (int i = 0; i < outSize; ++i) {
        // Pixel centres lie at half-integers. Shrinking 8 pixels to 4 gives scale 2 and support 6,
        // so output pixel 0 is centred at 1.0 and its span of -5 to 7 is clipped to source pixels
        // 0 to 6.
        const double centre = (i + 0.5) * scale;
        const int first = std::max(static_cast<int>(std::floor(centre - support)), 0);
        const int last = std::min(static_cast<int>(std::ceil(centre + support)), inSize);
        w.clear();
        double total = 0.0;
        for (int j = first; j < last; ++j) {
            w.push_back(lanczos((j + 0.5 - centre) / stretch));
            total += w.back();
        }
        // Taps at or beyond the kernel's edge weigh exactly zero, so they are trimmed from both
        // ends to save work. At least one tap stays, so no output pixel is left without a source.
        size_t lead = 0;
        while (lead + 1 < w.size() && w[lead] == 0.0)
            ++lead;
        size_t used = w.size() - lead;
        while (used > 1 && w[lead + used - 1] == 0.0)
            --used;
        axis.first.push_back(first + static_cast<int>(lead));
        axis.count.push_back(static_cast<int>(used));
        axis.offset.push_back(axis.weights.size());
        // Dividing by the total makes the weights add up to 1, so a flat area keeps its brightness
        // even where border taps were dropped.
        for (size_t k = lead; k < lead + used; ++k)
            axis.weights.push_back(static_cast<float>(w[k] / total));
    }
    return axis;
}

// Rounds to nearest and clamps, because the kernel's negative lobes can push a sum past either end
// of the range: 260.2 becomes 255 for 8-bit samples and -3 becomes 0.
template <typename Sample> Sample toSample(float v)
{
    // The ~ works on a promoted int and yields -1; the outer cast brings that back to the largest
    // Sample value.
    constexpr float top = Sample(~Sample(0));
    return static_cast<Sample>(std::clamp(v + 0.5f, 0.0f, top));
}

// One pass per output row: the source rows it needs are combined vertically into a float row
// of the full source width, which is then filtered horizontally. No intermediate image is kept,
// and each output row depends on nothing but the source, so any split over threads gives the
// same bytes. With alpha, colours are weighted by their opacity so that transparent pixels do
// not bleed into their neighbours.
template <typename Sample> class RowResampler {
public:
    RowResampler(const TIEBitmap& src, TIEBitmap& dst, int channels)
        : m_src(src)
        , m_dst(dst)
        , m_channels(channels)
        , m_cols(axisWeights(src.Width(), dst.Width()))
        , m_rows(axisWeights(src.Height(), dst.Height()))
    {
    }

    // The scratch rows are local to each call and the tables are only read, so several bands can
    // run on the same object at once.
    void run(int y0, int y1, TIEBandProgress& report) const
    {
        const size_t inWidth = static_cast<size_t>(m_src.Width());
        std::vector<float> colour(inWidth * static_cast<size_t>(m_channels));
        // An empty alpha row tells both passes that the source has no alpha channel.
        std::vector<float> alpha(m_src.HasAlphaChannel() ? inWidth : 0);
        for (int y = y0; y < y1; ++y) {
            gatherColumn(y, colour, alpha);
            filterRow(y, colour, alpha);
            report.rowDone(y0, y1, y);
        }
    }

private:
    void gatherColumn(int y, std::vector<float>& colour, std::vector<float>& alpha) const
    {
        std::fill(colour.begin(), colour.end(), 0.0f);
        std::fill(alpha.begin(), alpha.end(), 0.0f);
        const size_t yi = static_cast<size_t>(y);
        const float* w = m_rows.weights.data() + m_rows.offset[yi];
        for (int k = 0; k < m_rows.count[yi]; ++k) {
            const int sy = m_rows.first[yi] + k;
            const auto* in = reinterpret_cast<const Sample*>(m_src.ScanLine(sy));
            if (alpha.empty()) {
                for (size_t i = 0; i < colour.size(); ++i)
                    colour[i] += w[k] * static_cast<float>(in[i]);
                continue;
            }
            const uint8_t* a = m_src.AlphaChannelOrNull()->ScanLine(sy);
            const size_t ch = static_cast<size_t>(m_channels);
            for (size_t x = 0; x < alpha.size(); ++x) {
                // Opacity stays on the 0 to 255 scale, so the colour sums carry that factor until
                // filterRow divides it out.
                const float opacity = w[k] * a[x];
                alpha[x] += opacity;
                for (size_t c = 0; c < ch; ++c)
                    colour[x * ch + c] += opacity * static_cast<float>(in[x * ch + c]);
            }
        }
    }

    void filterRow(int y, const std::vector<float>& colour, const std::vector<float>& alpha) const
    {
        auto* out = reinterpret_cast<Sample*>(m_dst.ScanLine(y));
        uint8_t* outAlpha = alpha.empty() ? nullptr : m_dst.AlphaChannel().ScanLine(y);
        const size_t ch = static_cast<size_t>(m_channels);
        for (size_t x = 0; x < static_cast<size_t>(m_dst.Width()); ++x) {
            const float* w = m_cols.weights.data() + m_cols.offset[x];
            const size_t first = static_cast<size_t>(m_cols.first[x]);
            float acc[3] = {0, 0, 0};
            float opacity = 0;
            for (int k = 0; k < m_cols.count[x]; ++k) {
                const size_t sx = first + static_cast<size_t>(k);
                for (size_t c = 0; c < ch; ++c)
                    acc[c] += w[k] * colour[sx * ch + c];
                if (outAlpha)
                    opacity += w[k] * alpha[sx];
            }
            if (outAlpha) {
                outAlpha[x] = toSample<uint8_t>(opacity);
                // An opaque pixel of colour 100 arrives as 25500 with opacity 255 and comes back
                // as 100. An opacity of 0.5 or less, which may even be negative, gives colour 0
                // instead of a wild quotient.
                const float unweight = opacity > 0.5f ? 1.0f / opacity : 0.0f;
                for (size_t c = 0; c < ch; ++c)
                    acc[c] *= unweight;
            }
            for (size_t c = 0; c < ch; ++c)
                out[x * ch + c] = toSample<Sample>(acc[c]);
        }
    }

    // Both bitmaps are held by reference and must outlive the resampler; resizing either would
    // leave the tables below out of step.
    const TIEBitmap& m_src;
    TIEBitmap& m_dst;
    int m_channels;
    AxisWeights m_cols;
    AxisWeights m_rows;
};

template <typename Sample>
void resampleInto(const TIEBitmap& src, TIEBitmap& dst, int channels, TProgressRec& progress)
{
    // Done before the bands start, so that the first AlphaChannel() call on dst does not come from
    // several threads at once.
    if (src.HasAlphaChannel())
        dst.AlphaChannel();
    const RowResampler<Sample> resampler(src, dst, channels);
    TIEBandProgress report(progress);
    // The vertical pass covers the full source width for each output row, so the job size is
    // estimated from the source width and not from the output width.
    IEParallelRows(dst.Height(), static_cast<int64_t>(src.Width()) * 4,
        [&](int y0, int y1) { resampler.run(y0, y1, report); });
    report.finish();
}

} // namespace

void IEResample(TIEBitmap& bitmap, int width, int height, TProgressRec& progress)
{
    enforce(width > 0 && height > 0, ErrorCode::InvalidArgument, "resample size must be positive");
    if (bitmap.IsEmpty() || (width == bitmap.Width() && height == bitmap.Height())) {
        progress.report(100);
        return;
    }
    TIEPixelFormat format = bitmap.PixelFormat();
    // 8-bit grey, 16-bit grey and 48-bit bitmaps are filtered in their own format; the rest are
    // converted to 24-bit first.
    if (format != TIEPixelFormat::ie8g && format != TIEPixelFormat::ie16g
        && format != TIEPixelFormat::ie48RGB) {
        IEEnsure24Bit(bitmap);
        format = TIEPixelFormat::ie24RGB;
    }
    // A separate bitmap is needed because neighbouring output rows read overlapping source rows.
    TIEBitmap result(width, height, format);
    const bool grey = format == TIEPixelFormat::ie8g || format == TIEPixelFormat::ie16g;
    const int channels = grey ? 1 : 3;
    if (format == TIEPixelFormat::ie16g || format == TIEPixelFormat::ie48RGB)
        resampleInto<uint16_t>(bitmap, result, channels, progress);
    else
        resampleInto<uint8_t>(bitmap, result, channels, progress);
    bitmap = std::move(result);
}

} // namespace pelmora
