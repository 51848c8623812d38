#pragma once

#include <QSlider>
#include <QString>

// Controls are found by their object names (the handlers, the settings code and the tests all
// look them up that way), so every form names its widgets as it creates them.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

inline QSlider* slider(const char* name, int minimum, int maximum, int value)
{
    auto* bar = named(new QSlider(Qt::Horizontal), name);
    bar->setRange(minimum, maximum);
    bar->setValue(value);
    return bar;
}
