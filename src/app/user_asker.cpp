/*
 * Shows the application's notices and questions as modal Qt message boxes and reduces the clicked
 * button to a bool or an Answer. Callers reach the object through current(), which yields the
 * asker given to install() or, while none is installed, a built-in one that opens real boxes. The
 * methods are virtual, so an installed subclass takes over whichever of them it overrides.
 */
#include "app/user_asker.h"

#include "app/app_title.h"

#include <QMessageBox>

namespace {

// Borrowed, so whoever installs an asker must install nullptr before destroying it; otherwise
// current() would return a dangling reference.
UserAsker* g_installed = nullptr;

} // namespace

void UserAsker::showMessage(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, appTitle(), text, QMessageBox::Ok);
}

bool UserAsker::askYesNo(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Yes | QMessageBox::No,
        parent, Qt::Dialog | Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Yes;
}

UserAsker::Answer UserAsker::askYesNoCancel(
    QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    // A box closed by Esc or its title bar returns the escape button, so that case reaches the
    // default branch together with a click on Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

bool UserAsker::askYesNoDefaultNo(
    QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent,
        Qt::Dialog | Qt::WindowStaysOnTopHint);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void UserAsker::showNotice(
    QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(
        icon, title, text, QMessageBox::Ok, parent, Qt::Dialog | Qt::WindowStaysOnTopHint);
    // A path or a reason in a notice is there to be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void UserAsker::showError(const QString& text)
{
    QMessageBox::critical(nullptr, appTitle(), text, QMessageBox::Ok);
}

UserAsker& UserAsker::current()
{
    static UserAsker boxes;
    return g_installed ? *g_installed : boxes;
}

void UserAsker::install(UserAsker* asker)
{
    g_installed = asker;
}
