#pragma once

#include <QList>
#include <QRect>

#include <optional>
#include <string>

// How the main window's place and pane widths are written in the settings file, and how a
// remembered place is brought onto the screen the program starts on (another monitor, a
// smaller resolution).
namespace window_placement {

// "x,y,width,height".
std::string placeText(const QRect& place);
// Nothing for text that is not four whole numbers with a positive size.
std::optional<QRect> parsePlace(const std::string& text);
// "185,493,210".
std::string panesText(const QList<int>& widths);
// Empty unless the text holds exactly `count` positive whole numbers.
QList<int> parsePanes(const std::string& text, int count);
// The place moved, and shrunk where it must (not below `minimum`), to lie within `screen`.
QRect fitOnScreen(const QRect& place, const QRect& screen, const QSize& minimum);

} // namespace window_placement
