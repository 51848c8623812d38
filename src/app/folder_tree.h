#pragma once

#include <QTreeView>

class QFileSystemModel;

// The folder browser: folders only, from the file-system root (the drives where there are
// drive letters). It follows the folders it has listed, so a folder created later (a batch's
// "output" folder) appears on its own; Refresh reads everything again for file systems that
// report no changes. The current folder is the selected node.
class FolderTree : public QTreeView {
    Q_OBJECT
public:
    explicit FolderTree(QWidget* parent = nullptr);

    // The selected folder's path; empty when nothing is selected.
    QString Path() const;
    // Selects and reveals a folder; a path that is not a folder leaves the selection as it is.
    void SetPath(const QString& path);
    // Reads the folders again from the disk, keeping what was open and selected.
    void Refresh();
    // Whether the folder is listed under its parent (what a user can see by opening it).
    bool isListed(const QString& path) const;

signals:
    // Enter on a folder: open it in the grid, as a double-click does.
    void openRequested();
    // F5 in the tree.
    void refreshRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QFileSystemModel* makeModel();
    void expandedPaths(const QModelIndex& parent, QStringList& paths) const;
    void revealCurrent(const QString& loadedFolder);
    void keepCurrentInView();

    QFileSystemModel* m_model;
    // A folder just chosen by the program stays in view while the folders above it are still
    // being listed, until the user takes the tree in hand.
    bool m_revealing = false;
};
