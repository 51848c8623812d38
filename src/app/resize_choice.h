#pragma once

#include "imaging/resize_rule.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

// The "Resize" controls of the option panel and of the batch dialog: how large converted
// pictures come out. A list of rules (the picture's own size first, the default), the rule's
// value in its unit, and a tick that lets pictures already smaller than asked grow.
class ResizeChoice : public QWidget {
    Q_OBJECT
public:
    explicit ResizeChoice(QWidget* parent = nullptr);

    QComboBox* ResizeMode = nullptr;
    QDoubleSpinBox* ResizeValue = nullptr;
    QCheckBox* ck_Enlarge = nullptr;

    pelmora::TIEResizeRule rule() const;
    // A rule the list does not hold shows the picture's own size.
    void setRule(const pelmora::TIEResizeRule& rule);

private:
    void modeChosen(int index);
};
