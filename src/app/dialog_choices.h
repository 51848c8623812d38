#pragma once

#include <QList>
#include <QVariant>

class QWidget;

// What a dialog's controls show, taken in one go and put back into another copy of the same
// dialog: ticks and radio buttons, slider and spin-box values, list choices and texts. Controls
// are matched by the order the dialog builds them in; controls of windows opened from the
// dialog (a file dialog) are left out.
class DialogChoices {
public:
    static DialogChoices of(const QWidget& dialog);
    void applyTo(QWidget& dialog) const;
    bool isEmpty() const { return m_values.isEmpty(); }

private:
    QList<QVariant> m_values;
};
