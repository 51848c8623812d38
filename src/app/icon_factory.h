#pragma once

#include <QIcon>
#include <QPixmap>

// The program's icons, drawn as simple line art so they stay sharp at any size and match the
// dark theme. The numbered ones keep the index numbers of the toolbar and menu tables, so a
// toolbar button and its menu item show the same picture.
namespace IconFactory {

enum Icon {
    Delete = 2,
    ClearSelection = 3,
    SelectAll = 4,
    Convert = 5,
    View = 6,
    Refresh = 7,
    Help = 8,
    Home = 9,
    Update = 10,
    About = 11,
    Folder = 100,
    Logo = 101,
    More = 102, // a toolbar's overflow: the buttons that did not fit
};

QIcon icon(int which, int size);
// The program's mark (an aperture), for the system-menu button and the about box.
QPixmap logo(QSize size);

} // namespace IconFactory
