/*
 * Reads a dialog's input controls into a flat list of values and writes such a list back into
 * another dialog. One walk, controls(), serves both directions, and the position in its result is
 * the only link between a value and its control. So of() and applyTo() depend on the same filter
 * and the same order, and valueOf() and show() have to treat each control type alike.
 */
#include "app/dialog_choices.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// The controls in building order; line edits inside spin boxes and lists belong to those.
QList<QWidget*> controls(const QWidget& dialog)
{
    QList<QWidget*> found;
    // The search goes through all levels, so it also meets widgets of child windows; window()
    // gives the nearest window around a widget, which sorts those out.
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (widget->window() != &dialog)
            continue;
        const bool partOfAnother = qobject_cast<QLineEdit*>(widget)
            && (qobject_cast<QAbstractSpinBox*>(widget->parentWidget())
                || qobject_cast<QComboBox*>(widget->parentWidget()));
        if (partOfAnother)
            continue;
        // Buttons that cannot be checked, such as plain push buttons, hold no state and take no
        // place in the list.
        const bool control = (qobject_cast<QAbstractButton*>(widget)
                                 && static_cast<QAbstractButton*>(widget)->isCheckable())
            || qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QComboBox*>(widget)
            || qobject_cast<QLineEdit*>(widget) || qobject_cast<QSpinBox*>(widget)
            || qobject_cast<QDoubleSpinBox*>(widget);
        if (control)
            found.append(widget);
    }
    return found;
}

QVariant valueOf(const QWidget* widget)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->isChecked();
    if (auto* slider = qobject_cast<const QAbstractSlider*>(widget))
        return slider->value();
    if (auto* list = qobject_cast<const QComboBox*>(widget))
        return list->currentIndex();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* spin = qobject_cast<const QSpinBox*>(widget))
        return spin->value();
    if (auto* fine = qobject_cast<const QDoubleSpinBox*>(widget))
        return fine->value();
    return {};
}

// The setters can fire the dialog's own slots, as a user's change would. In a radio group stored
// as A ticked and B not, ticking A unticks B, and B's stored false is then passed over.
void show(QWidget* widget, const QVariant& value)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // A radio button is unticked by ticking another of its group, never directly.
        if (value.toBool() || button->autoExclusive() == false)
            button->setChecked(value.toBool());
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
        slider->setValue(value.toInt());
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
        // An index of -1, a list with nothing chosen, goes back the same way and clears the
        // choice.
        list->setCurrentIndex(value.toInt());
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value.toString());
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        spin->setValue(value.toInt());
    } else if (auto* fine = qobject_cast<QDoubleSpinBox*>(widget)) {
        fine->setValue(value.toDouble());
    }
}

} // namespace

DialogChoices DialogChoices::of(const QWidget& dialog)
{
    DialogChoices choices;
    for (const QWidget* widget : controls(dialog))
        choices.m_values.append(valueOf(widget));
    return choices;
}

void DialogChoices::applyTo(QWidget& dialog) const
{
    const QList<QWidget*> found = controls(dialog);
    // Another build of the dialog would match controls wrongly: better none than mixed up.
    if (found.size() != m_values.size())
        return;
    for (qsizetype i = 0; i < found.size(); ++i)
        show(found[i], m_values[i]);
}
