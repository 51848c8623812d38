#pragma once

#include "convert/viewer_session.h"

#include <QStringList>

#include <functional>

// What the viewer asks of the window that opened it. Without a host it saves with the
// program's default options, refreshes nothing and has no other pictures to step to.
struct ViewerHost {
    // The JPEG/TIFF options and the user's EXIF texts to save with, as they are now.
    std::function<pelmora::ViewerSaveOptions()> saveOptions;
    // A file was saved: the opener shows the folder again.
    std::function<void()> fileSaved;
    // The pictures the viewer steps through with the arrow keys, in the opener's order.
    std::function<QStringList()> pictures;
    // The viewer stepped to another of those pictures.
    std::function<void(const QString& path)> pictureShown;
    // A RAW settings file was written beside the picture.
    std::function<void(const QString& path)> rawSettingsSaved;
};
