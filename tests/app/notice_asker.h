#pragma once

#include "tests/app/gui_test_support.h"

#include <QMessageBox>

namespace pelmora::test {

// Also remembers the notices that carry their own title and icon.
class NoticeAsker : public RecordingAsker {
public:
    void showNotice(
        QWidget*, const QString& title, const QString& text, QMessageBox::Icon icon) override
    {
        notices.append(title + QLatin1Char('|') + text);
        icons.append(icon);
    }
    QStringList notices;
    QList<QMessageBox::Icon> icons;
};

} // namespace pelmora::test
