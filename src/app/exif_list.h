#pragma once

#include "convert/exif_panel_rows.h"

#include <vector>

class QTreeWidget;

// The two-column list of EXIF rows that the main window's panel and the viewer both show:
// read-only, whole rows selected, "Properties" 100 pixels wide and the value column taking
// the rest, where a value too long for it is shortened and shown whole as its hint.
QTreeWidget* makeExifList();
// Replaces the list's rows.
void showExifRows(QTreeWidget& list, const std::vector<pelmora::ExifPanelRow>& rows);
