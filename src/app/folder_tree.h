#pragma once

#include <QTreeView>

class QFileSystemModel;

// The folder browser: folders only, from the file-system root (the drives where there are
// drive letters). It does not follow changes on disk by itself; the current folder is the
// selected node.
class FolderTree : public QTreeView {
    Q_OBJECT
public:
    explicit FolderTree(QWidget* parent = nullptr);

    // The selected folder's path; empty when nothing is selected.
    QString Path() const;
    // Selects and reveals a folder; a path that is not a folder leaves the selection as it is.
    void SetPath(const QString& path);

private:
    QFileSystemModel* m_model;
};
