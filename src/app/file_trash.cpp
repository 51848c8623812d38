#include "app/file_trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

FileTrash* g_installed = nullptr;

// Where the desktop's trash keeps files: ".../Trash/files/NAME" in the home trash, or
// ".../.Trash-UID/files/NAME" and ".../.Trash/UID/files/NAME" on other file systems.
bool isInATrash(const QString& path)
{
    const QFileInfo file(path);
    return file.isAbsolute() && file.dir().dirName() == QStringLiteral("files")
        && file.dir().absolutePath().contains(QStringLiteral("Trash"));
}

} // namespace

// Qt gives up on a home trash whose data folder does not exist yet and then files the file
// under the current folder: the folder is made first, where every desktop looks for it, and a
// file that still lands anywhere but in a trash is put back.
bool FileTrash::moveToTrash(const QString& path)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return false;
    if (isInATrash(inTrash))
        return true;
    QFile::rename(inTrash, path);
    const QFileInfo moved(inTrash);
    QFile::remove(moved.dir().absoluteFilePath(
        QStringLiteral("../info/") + moved.fileName() + QStringLiteral(".trashinfo")));
    return false;
}

FileTrash& FileTrash::current()
{
    static FileTrash desktop;
    return g_installed ? *g_installed : desktop;
}

void FileTrash::install(FileTrash* trash)
{
    g_installed = trash;
}
