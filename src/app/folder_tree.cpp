/*
 * Shows the disk's folders through a QFileSystemModel, which lists them in the background. SetPath
 * selects a folder and turns on m_revealing; while that is on, the model's loading, inserting and
 * sorting signals scroll the current folder back to the middle. A mouse press, the wheel or a key
 * turns it off, so the view stops moving under the user. Refresh swaps in a new model and restores
 * expansion and selection by path.
 */
#include "app/folder_tree.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>

FolderTree::FolderTree(QWidget* parent)
    : QTreeView(parent)
    , m_model(makeModel())
{
    setModel(m_model);
    header()->hide();
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setAnimated(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Column 0 is the name; the model's other columns (size, type, date) are hidden.
    for (int column = 1; column < m_model->columnCount(); ++column)
        hideColumn(column);
}

// Watching is the model's default: every folder it has listed is followed on the disk.
QFileSystemModel* FolderTree::makeModel()
{
    auto* model = new QFileSystemModel(this);
    model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    model->setRootPath(QString());
    // Siblings arrive in the background and push the selected folder down the list, and the
    // model sorts them a moment after it says a folder is loaded.
    connect(model, &QFileSystemModel::directoryLoaded, this, &FolderTree::revealCurrent);
    // Queued: the view takes in the change first.
    connect(model, &QAbstractItemModel::rowsInserted, this, &FolderTree::keepCurrentInView,
        Qt::QueuedConnection);
    connect(model, &QAbstractItemModel::layoutChanged, this, &FolderTree::keepCurrentInView,
        Qt::QueuedConnection);
    return model;
}

QString FolderTree::Path() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? m_model->filePath(index) : QString();
}

void FolderTree::SetPath(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    const QModelIndex index = m_model->index(QFileInfo(path).absoluteFilePath());
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    m_revealing = true;
}

void FolderTree::revealCurrent(const QString& loadedFolder)
{
    const QModelIndex current = currentIndex();
    if (!m_revealing || !current.isValid())
        return;
    // Only a folder above the current one matters here: with /a/b/c current, the loading of /a/b
    // or /a scrolls, that of /a/x does not.
    for (QModelIndex up = current.parent(); up.isValid(); up = up.parent()) {
        if (m_model->filePath(up) == loadedFolder) {
            scrollTo(current, QAbstractItemView::PositionAtCenter);
            return;
        }
    }
}

void FolderTree::keepCurrentInView()
{
    if (m_revealing && currentIndex().isValid())
        scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
}

void FolderTree::mousePressEvent(QMouseEvent* event)
{
    m_revealing = false;
    QTreeView::mousePressEvent(event);
}

void FolderTree::wheelEvent(QWheelEvent* event)
{
    m_revealing = false;
    QTreeView::wheelEvent(event);
}

bool FolderTree::isListed(const QString& path) const
{
    // Asks the model's rows, not the disk: a folder just created is missing here until the model
    // has taken it in.
    const QFileInfo info(path);
    const QModelIndex parent = m_model->index(info.absolutePath());
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        if (m_model->fileName(m_model->index(row, 0, parent)) == info.fileName())
            return true;
    }
    return false;
}

void FolderTree::expandedPaths(const QModelIndex& parent, QStringList& paths) const
{
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex child = m_model->index(row, 0, parent);
        // Folders left open inside a closed one are not looked for. A parent is added before its
        // children, so Refresh opens them from the top down.
        if (isExpanded(child)) {
            paths.append(m_model->filePath(child));
            expandedPaths(child, paths);
        }
    }
}

void FolderTree::Refresh()
{
    // Paths are taken as text before the swap, since indexes belong to the old model. That model
    // is deleted later, once control is back in the event loop.
    const QString current = Path();
    QStringList expanded;
    expandedPaths(QModelIndex(), expanded);
    QFileSystemModel* old = m_model;
    m_model = makeModel();
    setModel(m_model);
    old->deleteLater();
    for (int column = 1; column < m_model->columnCount(); ++column)
        hideColumn(column);
    for (const QString& path : expanded)
        expand(m_model->index(path));
    SetPath(current);
}

void FolderTree::keyPressEvent(QKeyEvent* event)
{
    m_revealing = false;
    // Enter on the number pad carries KeypadModifier; with Ctrl, Shift or Alt held the key goes on
    // to QTreeView.
    const bool plain
        = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit openRequested();
        return;
    }
    if (plain && event->key() == Qt::Key_F5) {
        emit refreshRequested();
        return;
    }
    QTreeView::keyPressEvent(event);
}
