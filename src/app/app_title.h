#pragma once

#include <QString>

// "Pelmora v1.1 - RAW image file convert": the main window's caption and the title of the
// plain message boxes.
QString appTitle();
