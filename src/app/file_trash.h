#pragma once

#include <QString>

// Moves files to the desktop's trash, from where the user can get them back. The main window
// goes through the installed trash, so that tests can stand in for one that refuses.
class FileTrash {
public:
    virtual ~FileTrash() = default;

    // False when the file could not be moved there (no trash on its file system, no permission).
    virtual bool moveToTrash(const QString& path);

    static FileTrash& current();
    // Installs a trash (not owned); nullptr puts the desktop's back.
    static void install(FileTrash* trash);
};
