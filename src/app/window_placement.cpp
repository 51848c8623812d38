/*
 * Writes a window's place and its pane widths as comma-separated whole numbers, reads them back,
 * and brings a remembered place onto a screen. Both writers go through joined and both readers
 * through numbers, so the two texts share one form. The readers give nothing or an empty list for
 * text they cannot use, which leaves the fallback to the caller.
 */
#include "app/window_placement.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace window_placement {

namespace {

QList<int> numbers(const std::string& text)
{
    QList<int> values;
    for (const QString& part : QString::fromStdString(text).split(QLatin1Char(','))) {
        bool ok = false;
        // One bad part empties the whole result, so "10,x,30" and an empty text both give no
        // numbers.
        const int value = part.trimmed().toInt(&ok);
        if (!ok)
            return {};
        values.append(value);
    }
    return values;
}

std::string joined(const QList<int>& values)
{
    QStringList parts;
    for (int value : values)
        parts.append(QString::number(value));
    return parts.join(QLatin1Char(',')).toStdString();
}

} // namespace

std::string placeText(const QRect& place)
{
    return joined({place.x(), place.y(), place.width(), place.height()});
}

std::optional<QRect> parsePlace(const std::string& text)
{
    const QList<int> values = numbers(text);
    if (values.size() != 4 || values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

std::string panesText(const QList<int>& widths)
{
    return joined(widths);
}

QList<int> parsePanes(const std::string& text, int count)
{
    const QList<int> values = numbers(text);
    const bool usable = values.size() == count
        && std::all_of(values.begin(), values.end(), [](int width) { return width > 0; });
    return usable ? values : QList<int> {};
}

QRect fitOnScreen(const QRect& place, const QRect& screen, const QSize& minimum)
{
    const int width = std::max(std::min(place.width(), screen.width()), minimum.width());
    const int height = std::max(std::min(place.height(), screen.height()), minimum.height());
    // A window larger than the screen (its minimum) keeps its top left corner on it.
    const int x = std::max(screen.left(), std::min(place.x(), screen.right() + 1 - width));
    // QRect's bottom() is top + height - 1, hence the + 1: on a 1080-pixel screen from 0, a
    // 600-pixel window starts at 480 at the lowest.
    const int y = std::max(screen.top(), std::min(place.y(), screen.bottom() + 1 - height));
    return QRect(x, y, width, height);
}

} // namespace window_placement
