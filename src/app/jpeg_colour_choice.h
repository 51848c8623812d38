#pragma once

#include "convert/batch_options.h"

class QComboBox;

// The "JPEG Color" drop-down of the main window's option panel and of the batch dialog: how
// converted JPEG files code colour. Each item carries the choice's settings name.
QComboBox* newJpegColourChoice();
pelmora::BatchJpegColour jpegColourOf(const QComboBox* choice);
void selectJpegColour(QComboBox* choice, pelmora::BatchJpegColour colour);
