#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Every message box of the main window goes through the installed asker, so that tests can
// answer questions without a human and check what was said.
class UserAsker {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~UserAsker() = default;

    // A plain notice: OK button, the application title as title.
    virtual void showMessage(QWidget* parent, const QString& text);
    // A Yes/No question with the information icon, kept on top. True only for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& title, const QString& text);
    // A Yes/No/Cancel question with the question icon; Esc or closing the box is Cancel.
    virtual Answer askYesNoCancel(QWidget* parent, const QString& title, const QString& text);
    // A Yes/No question before something that cannot be undone: "No" is the default button, so
    // Enter (or Esc) answers No; kept on top. True only for Yes.
    virtual bool askYesNoDefaultNo(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::Icon icon = QMessageBox::Warning);
    // A notice with its own title and icon and an OK button, kept on top.
    virtual void showNotice(
        QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon);
    // The central report of a failure that escaped an event handler.
    virtual void showError(const QString& text);

    static UserAsker& current();
    // Installs an asker (not owned); nullptr puts the message boxes back.
    static void install(UserAsker* asker);
};
