#pragma once

#include <string>

namespace pelmora {

// When a picture was taken, as "YYYY:MM:DD HH:MM:SS" so that texts sort in time order: the
// EXIF DateTimeOriginal, else the EXIF DateTime, else the file's modification time (local
// time); "" when the file cannot be read at all.
std::string captureTimeText(const std::string& picture);

} // namespace pelmora
