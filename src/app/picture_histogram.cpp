/*
 * Counts a picture's channel values on a grid of pixels and paints the four counts as curves. of()
 * returns a plain value that paintHistogram() only reads, so counting and painting can happen at
 * different times. An empty histogram, as a null picture gives, paints just the dark ground.
 */
#include "app/picture_histogram.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

PictureHistogram PictureHistogram::of(const QImage& source)
{
    PictureHistogram histogram;
    if (source.isNull())
        return histogram;
    // The loop reads each pixel as a 32-bit QRgb, so any other layout is converted first.
    const QImage image = source.format() == QImage::Format_RGB32
            || source.format() == QImage::Format_ARGB32
            || source.format() == QImage::Format_ARGB32_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    const qint64 pixels = qint64(image.width()) * image.height();
    // The step applies to both axes, so its square divides the count: 32 million pixels give a
    // step of 4 and about two million samples. Below 8 million the root truncates to 1 and each
    // pixel is read.
    const int step = std::max(1, static_cast<int>(std::sqrt(double(pixels) / 2'000'000.0)));
    for (int y = 0; y < image.height(); y += step) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += step) {
            const QRgb c = row[x];
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            ++histogram.counts[Red][r];
            ++histogram.counts[Green][g];
            ++histogram.counts[Blue][b];
            // Rec. 709 weights, as the sRGB values are.
            ++histogram.counts[Luminance][(r * 54 + g * 183 + b * 19) >> 8];
            ++histogram.samples;
        }
    }
    return histogram;
}

namespace {

// The channel's outline in `box`, scaled so that `peak` reaches the top.
QPainterPath outline(const std::array<quint32, 256>& counts, const QRectF& box, double peak)
{
    QPainterPath path(box.bottomLeft());
    for (int v = 0; v < 256; ++v) {
        const double x = box.left() + box.width() * v / 255.0;
        // The end bins are left out of the peak and may exceed it, hence the cap at full height.
        const double h = std::min(1.0, counts[v] / peak) * box.height();
        path.lineTo(x, box.bottom() - h);
    }
    path.lineTo(box.bottomRight());
    return path;
}

} // namespace

void paintHistogram(QPainter& painter, const QRect& box, const PictureHistogram& histogram)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(box, QColor(0, 0, 0, 170));
    if (!histogram.isEmpty()) {
        // The tallest bar but the clipped ends sets the scale, so that a clipped sky leaves
        // the rest of the curve readable.
        quint32 peak = 1;
        // Starting at 1 keeps the division in outline() valid when the counts from 1 to 254 are
        // all zero, as in a pure black and white picture.
        for (int c = 0; c < 4; ++c)
            for (int v = 1; v < 255; ++v)
                peak = std::max(peak, histogram.counts[c][v]);
        const QRectF area = QRectF(box).adjusted(4, 4, -4, -4);
        // Plus sums the fills: red over green adds up to (240, 220, 80), and all three together
        // saturate to white.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.setPen(Qt::NoPen);
        const QColor colours[] = {QColor(200, 40, 40), QColor(40, 180, 40), QColor(50, 80, 220)};
        for (int c = 0; c < 3; ++c) {
            painter.setBrush(colours[c]);
            painter.drawPath(outline(histogram.counts[c], area, peak));
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(235, 235, 235), 1.2));
        painter.drawPath(outline(histogram.counts[PictureHistogram::Luminance], area, peak));
    }
    painter.restore();
}
