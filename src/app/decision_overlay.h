#pragma once

#include "convert/picture_decision.h"

#include <QColor>

class QPainter;
class QRect;

// A label's colour as the grid and the filter bar show it.
QColor colourOfLabel(pelmora::ColourLabel label);

// What the grid draws over a thumbnail's box: the stars on a dark strip at the bottom, the
// label as a coloured corner, a rejected picture dimmed under a red cross, and the "RAW+JPG"
// badge of a pair at the top left.
void paintDecisionOverlay(
    QPainter* painter, const QRect& box, const pelmora::PictureDecision& decision, bool paired);
