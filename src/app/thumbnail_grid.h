#pragma once

#include "app/thumbnail_model.h"
#include "app/thumbnail_provider.h"

#include <QListView>
#include <QPersistentModelIndex>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class ThumbnailDelegate;
class ThumbnailModel;
struct GridFile;

// The thumbnail grid: the files of one folder as a grid of thumbnails with a multi-selection
// and a current image (the entry last clicked or reached with the arrow keys, or the last one
// after SelectAll; none after a fill or Deselect). Only entries that get painted have their
// thumbnails made, in the background, and only a few screens of them are kept. A click between
// thumbnails changes neither selection nor current image. Another folder opens at the top; the
// same folder filled again keeps its place.
class ThumbnailGrid : public QListView {
    Q_OBJECT
public:
    ThumbnailGrid(std::shared_ptr<const ThumbnailProvider> provider, QWidget* parent = nullptr);
    ~ThumbnailGrid() override;

    void Clear();
    // Appends one entry per file of the folder that a registered reader claims (by extension),
    // sorted by name; hidden files and sub-folders are skipped. A
    // folder that cannot be read adds nothing.
    void FillFromDirectory(const QString& folder);
    // Reads the folder last filled from again without starting over: files gone leave, new
    // ones appear where they sort, and the selection, current image and scroll position stay.
    void Resync();
    // The folder last filled from.
    QString Folder() const { return m_folder; }
    // Makes an entry the current image, alone in the selection, and scrolls it into view.
    void SetCurrentImage(int index);
    // Makes an entry the current image and scrolls it into view; the selection stays as it is.
    void MoveCurrentImage(int index);
    void SelectAll();
    // Selects the entries not hidden (by a filter, or as the JPEG of a pair); the last of them
    // becomes the current image.
    void SelectShown();
    void Deselect();
    // Puts a folder's files into the order to show them before they are added (by name when
    // none is set).
    using FillOrder = std::function<void(std::vector<GridFile>& files)>;
    void setFillOrder(FillOrder order) { m_fillOrder = std::move(order); }

    int ImageCount() const;
    int GetMultiSelectedImagesCount() const;
    // The grid index of the i-th selected entry, in selection order; -1 outside the selection.
    int GetMultiSelectedImages(int i) const;
    // The full path of an entry; empty outside the grid.
    QString GetImageFileName(int index) const;
    // The entry under a point of the grid's viewport; -1 between thumbnails.
    int ImageAtPos(const QPoint& pos) const;
    int CurrentImage() const;
    // The full image's size and depth, known once the entry's thumbnail is made.
    int ImageOriginalWidth(int index) const;
    int ImageOriginalHeight(int index) const;
    int ImageBitCount(int index) const;

    void SetThumbSize(int width, int height);
    int ThumbWidth() const;
    int ThumbHeight() const;
    void SetEnableImageShadow(bool on);
    bool EnableImageShadow() const;
    // A second caption line with the file's size and date.
    void SetShowFileDetails(bool on);
    bool ShowFileDetails() const;
    // Lays the entries out again after a size change.
    void Update();

    void setPopupMenu(QMenu* menu) { m_popup = menu; }
    ThumbnailModel* thumbnailModel() const { return m_model; }
    ThumbnailDelegate* thumbnailDelegate() const { return m_delegate; }

signals:
    // Every click in the grid, on a thumbnail or between them.
    void gridClicked();
    // The pointer moved over the grid; `pos` is in viewport coordinates.
    void pointerMoved(const QPoint& pos);
    // The keyboard moved the current image (arrow keys, Home, End, Page Up/Down).
    void currentMovedByKey();
    // Enter on the current image.
    void openRequested();
    // A folder's files are in the grid (after FillFromDirectory, and after Resync).
    void filled();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyCellSize();
    std::vector<GridFile> listing(const QString& folder) const;
    QModelIndexList selectionInOrder() const;
    void toggleCurrent();
    void restoreScroll();

    ThumbnailModel* m_model;
    ThumbnailDelegate* m_delegate;
    QPersistentModelIndex m_current;
    QMenu* m_popup = nullptr;
    FillOrder m_fillOrder;
    QString m_folder;
    int m_scrollBeforeClear = 0;
    int m_scrollToRestore = -1; // a refill of the same folder goes back here once laid out
};
