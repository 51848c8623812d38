#pragma once

#include "convert/batch_options.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;

// How converted files are named and stored, shown in the option panel and the batch dialog: a
// name pattern (empty keeps "NAME_Pm"), what happens when the output is already there, and
// whether the output keeps the source's date. Each list item carries the name the settings
// file keeps for it.
class OutputFileChoices : public QWidget {
    Q_OBJECT
public:
    explicit OutputFileChoices(QWidget* parent = nullptr);

    QLineEdit* NameTemplate = nullptr;
    QComboBox* IfExists = nullptr;
    QCheckBox* ck_KeepDates = nullptr;

    pelmora::BatchIfExists ifExists() const;
    // The settings name of the rule shown ("overwrite", "skip", "unique", "newer").
    QString ifExistsName() const;
    // An unknown name shows the first rule: overwrite, as before these choices.
    void showIfExists(const QString& name);
    // The same choices as `other` shows.
    void copyFrom(const OutputFileChoices& other);
    void applyTo(pelmora::BatchOptions& options) const;
};
