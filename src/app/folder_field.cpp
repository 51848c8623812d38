/*
 * The field's text is its only state: the picker starts at it, and a folder chosen there replaces
 * it.
 */
#include "app/folder_field.h"

#include "app/icon_factory.h"

#include <QAction>
#include <QFileDialog>

FolderField::FolderField(QWidget* parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    QAction* pick
        = addAction(IconFactory::icon(IconFactory::Folder, 16), QLineEdit::TrailingPosition);
    pick->setToolTip(tr("Browse..."));
    connect(pick, &QAction::triggered, this, &FolderField::browse);
}

void FolderField::browse()
{
    // Empty when the user cancels; the old path then stays.
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), text());
    if (!chosen.isEmpty())
        setText(chosen);
}
