#pragma once

#include <QApplication>

// The application object. Its one addition to Qt's: a failure that escapes any event handler
// is caught here, once, and reported in a message box with its text; the program keeps running.
class PelmoraApplication : public QApplication {
    Q_OBJECT
public:
    PelmoraApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void applyLook();
};
