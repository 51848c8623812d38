#pragma once

#include <QImage>
#include <QRect>

#include <array>

class QPainter;

// How a picture's red, green, blue and luminance values spread over 0..255.
struct PictureHistogram {
    std::array<std::array<quint32, 256>, 4> counts {}; // red, green, blue, luminance
    quint64 samples = 0;

    enum Channel { Red, Green, Blue, Luminance };
    // Counted over an even spread of at most about two million of the picture's pixels: the
    // shape is the same, and a 45 MP picture costs no more than a screenful. Any thread.
    static PictureHistogram of(const QImage& image);
    bool isEmpty() const { return samples == 0; }
};

// Draws the histogram into `box`: the three colours added where they overlap, luminance as a
// white line over them, on a dark translucent ground.
void paintHistogram(QPainter& painter, const QRect& box, const PictureHistogram& histogram);
