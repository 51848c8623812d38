#pragma once

class QCheckBox;
class QComboBox;
class QWidget;

// The "16 bit" choice for TIFF output, shown beside a TIFF compression list: a check box that is
// greyed out while the list names a compression that cannot hold 16 bits (fax, JPEG). Answers
// the row that holds both, the list first; the box is handed back through `box`.
QWidget* TiffCompressionRow(QComboBox* compression, QCheckBox*& box);

// The depth a TIFF output gets from the box: 16 when it is ticked, else 8.
int TiffDepthOf(const QCheckBox& box);
