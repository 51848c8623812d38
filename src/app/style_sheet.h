#pragma once

#include <QString>

// The program's own look: a dark grey theme in the manner of photo tools, so that pictures
// stand out from the chrome around them.
QString pelmoraStyleSheet();
