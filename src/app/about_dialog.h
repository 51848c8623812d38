#pragma once

#include <QDialog>
#include <QUrl>

// The about box: a fixed dialog with the program's picture, description, terms of use and a
// link to the maker's home page.
class TFAbout : public QDialog {
    Q_OBJECT
public:
    TFAbout(const QUrl& homePage, QWidget* parent = nullptr);

private:
    QUrl m_homePage;
};
