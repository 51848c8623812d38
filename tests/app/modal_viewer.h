#pragma once

#include "app/main_window.h"
#include "app/viewer_window.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// Opens the viewer with the grid's command and runs `inside` while it is shown modally, then
// closes it. Answers whether the viewer appeared.
inline bool withModalViewer(TFmain& window, const std::function<void(TFView&)>& inside)
{
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* view = qobject_cast<TFView*>(QApplication::activeModalWidget());
        if (!view)
            return;
        poll.stop();
        shown = true;
        inside(*view);
        view->done(0);
    });
    poll.start(20);
    QTimer::singleShot(20000, &poll, &QTimer::stop);
    window.N6Click();
    return shown;
}
