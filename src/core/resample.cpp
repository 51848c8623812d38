#include "core/resample.h"

#include "core/bitmap_alpha.h"
#include "core/pelmora_error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pelmora {

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
// Bits of extra precision kept between the horizontal and the vertical pass.
constexpr int kMidShift = 6;

// The source span and fixed-point weights of one output pixel along one axis.
struct Contribution {
    int first = 0;
    std::vector<int32_t> weights;
};

std::vector<Contribution> contributions(int inSize, int outSize)
{
    const double scale = static_cast<double>(inSize) / outSize;
    const double filterScale = std::max(scale, 1.0);
    const double support = filterScale; // the tent reaches one (scaled) pixel each side
    std::vector<Contribution> result(static_cast<size_t>(outSize));
    std::vector<double> w;
    for (int i = 0; i < outSize; ++i) {
        const double center = (i + 0.5) * scale;
        int first = std::max(static_cast<int>(std::floor(center - support + 0.5)), 0);
        int last = std::min(static_cast<int>(std::floor(center + support + 0.5)), inSize);
        w.clear();
        double total = 0.0;
        for (int j = first; j < last; ++j) {
            double x = std::abs((j - center + 0.5) / filterScale);
            w.push_back(x < 1.0 ? 1.0 - x : 0.0);
            total += w.back();
        }
        Contribution& c = result[static_cast<size_t>(i)];
        if (total <= 0.0) { // cannot happen with a tent of radius >= 1; nearest pixel then
            c.first = std::clamp(static_cast<int>(center), 0, inSize - 1);
            c.weights = {kWeightOne};
            continue;
        }
        c.first = first;
        c.weights.resize(w.size());
        int32_t sum = 0;
        size_t largest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            c.weights[k] = static_cast<int32_t>(std::lround(w[k] / total * kWeightOne));
            sum += c.weights[k];
            if (c.weights[k] > c.weights[largest])
                largest = k;
        }
        // Exact unit sum keeps flat areas exactly their colour.
        c.weights[largest] += kWeightOne - sum;
    }
    return result;
}

// The two passes over a 24-bit picture; an alpha plane of `src` is not looked at.
TIEBitmap resampleColour(const TIEBitmap* src, int width, int height)
{
    TIEBitmap result(width, height, TIEPixelFormat::ie24RGB);
    const auto columns = contributions(src->Width(), width);
    const auto rows = contributions(src->Height(), height);
    const size_t midRow = static_cast<size_t>(width) * 3;

    // Horizontal pass over only the source rows some output row needs.
    const int rowFirst = rows.front().first;
    const int rowLast = rows.back().first + static_cast<int>(rows.back().weights.size());
    std::vector<uint16_t> mid(static_cast<size_t>(rowLast - rowFirst) * midRow);
    for (int y = rowFirst; y < rowLast; ++y) {
        const uint8_t* in = src->ScanLine(y);
        uint16_t* out = mid.data() + static_cast<size_t>(y - rowFirst) * midRow;
        for (const Contribution& c : columns) {
            int32_t acc[3] = {0, 0, 0};
            const uint8_t* p = in + static_cast<size_t>(c.first) * 3;
            for (int32_t w : c.weights) {
                acc[0] += p[0] * w;
                acc[1] += p[1] * w;
                acc[2] += p[2] * w;
                p += 3;
            }
            for (int32_t a : acc) {
                int32_t v = (a + (1 << (kWeightBits - kMidShift - 1))) >> (kWeightBits - kMidShift);
                *out++ = static_cast<uint16_t>(std::clamp(v, 0, 255 << kMidShift));
            }
        }
    }

    // Vertical pass. The tent has no negative lobe, so a sum never exceeds the largest
    // intermediate value times kWeightOne: (255 << 6) << 14 fits in 32 bits.
    std::vector<int32_t> acc(midRow);
    constexpr int shift = kWeightBits + kMidShift;
    for (int y = 0; y < height; ++y) {
        const Contribution& c = rows[static_cast<size_t>(y)];
        std::fill(acc.begin(), acc.end(), 1 << (shift - 1));
        for (size_t k = 0; k < c.weights.size(); ++k) {
            const size_t midIndex = static_cast<size_t>(c.first - rowFirst) + k;
            const uint16_t* in = mid.data() + midIndex * midRow;
            const int32_t w = c.weights[k];
            for (size_t x = 0; x < midRow; ++x)
                acc[x] += in[x] * w;
        }
        uint8_t* out = result.ScanLine(y);
        for (size_t x = 0; x < midRow; ++x)
            out[x] = static_cast<uint8_t>(std::min(acc[x] >> shift, 255));
    }
    return result;
}

// Colours weighted by their alpha, so that what hides under transparent pixels does not bleed
// into the visible ones; the alpha plane itself is resampled as a grey picture.
TIEBitmap resampleTranslucent(const TIEBitmap& source, int width, int height)
{
    TIEBitmap premultiplied = source;
    premultiplied.ConvertTo24Bit();
    const TIEBitmap& alpha = premultiplied.AlphaChannel();
    TIEBitmap opacity(source.Width(), source.Height(), TIEPixelFormat::ie24RGB);
    for (int y = 0; y < source.Height(); ++y) {
        uint8_t* p = premultiplied.ScanLine(y);
        uint8_t* o = opacity.ScanLine(y);
        const uint8_t* a = alpha.ScanLine(y);
        for (int x = 0; x < source.Width(); ++x, p += 3, o += 3) {
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>((p[c] * a[x] + 127) / 255);
            o[0] = o[1] = o[2] = a[x];
        }
    }
    TIEBitmap result = resampleColour(&premultiplied, width, height);
    const TIEBitmap resampledOpacity = resampleColour(&opacity, width, height);
    TIEBitmap& resultAlpha = result.AlphaChannel();
    for (int y = 0; y < height; ++y) {
        uint8_t* p = result.ScanLine(y);
        uint8_t* a = resultAlpha.ScanLine(y);
        const uint8_t* o = resampledOpacity.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            a[x] = o[x * 3];
            for (int c = 0; c < 3; ++c)
                p[c] = a[x] == 0
                    ? 0
                    : static_cast<uint8_t>(std::min(255, (p[c] * 255 + a[x] / 2) / a[x]));
        }
    }
    return result;
}

} // namespace

TIEBitmap ResampleTriangle(const TIEBitmap& source, int width, int height)
{
    enforce(!source.IsEmpty(), ErrorCode::InvalidArgument, "nothing to resample");
    enforce(width > 0 && height > 0, ErrorCode::InvalidArgument, "resample size must be positive");
    if (IEHasTranslucentAlpha(source))
        return resampleTranslucent(source, width, height);
    if (source.PixelFormat() == TIEPixelFormat::ie24RGB)
        return resampleColour(&source, width, height);
    TIEBitmap converted = source;
    converted.RemoveAlphaChannel();
    converted.ConvertTo24Bit();
    return resampleColour(&converted, width, height);
}

} // namespace pelmora
