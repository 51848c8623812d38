#pragma once

#include <QScrollArea>

// A column of option sections that scrolls when the window is too low for it, so the list
// below keeps its rows instead of every control being squeezed. It asks for the whole height
// of the sections as they are open now (a plain scroll area caps its wish and remembers the
// first one), so that the list below gets the rest.
class SectionScroll : public QScrollArea {
public:
    QSize sizeHint() const override
    {
        const QSize frame(2 * frameWidth(), 2 * frameWidth());
        return widget() ? widget()->sizeHint() + frame : frame;
    }
};
