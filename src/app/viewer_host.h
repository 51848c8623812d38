#pragma once

#include "convert/viewer_session.h"

#include <functional>

// What the viewer asks of the window that opened it. Without a host it saves with the
// program's default options and refreshes nothing.
struct ViewerHost {
    // The JPEG/TIFF options and the user's EXIF texts to save with, as they are now.
    std::function<pelmora::ViewerSaveOptions()> saveOptions;
    // A file was saved: the opener shows the folder again.
    std::function<void()> fileSaved;
};
