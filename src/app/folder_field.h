#pragma once

#include <QLineEdit>

// A folder path shown read-only, with a browse button at its end that opens a folder picker.
class FolderField : public QLineEdit {
    Q_OBJECT
public:
    explicit FolderField(QWidget* parent = nullptr);

private:
    void browse();
};
