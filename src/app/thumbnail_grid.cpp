#include "app/thumbnail_grid.h"

#include "app/thumbnail_delegate.h"
#include "app/thumbnail_model.h"
#include "convert/raw_settings_file.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QToolTip>

namespace {

// The name a picture's RAW settings file has beside it.
QString rawSettingsName(const QFileInfo& picture)
{
    const auto path = pelmora::RawSettingsPath(QFile::encodeName(picture.fileName()).toStdString());
    return QFile::decodeName(QByteArray::fromStdString(path.filename().string()));
}

} // namespace

ThumbnailGrid::ThumbnailGrid(std::shared_ptr<const ThumbnailProvider> provider, QWidget* parent)
    : QListView(parent)
    , m_model(new ThumbnailModel(std::move(provider), this))
    , m_delegate(new ThumbnailDelegate(m_model, this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    // Thousands of entries are laid out a slice at a time, so a refresh never stalls the window.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setSpacing(0);
    applyCellSize();
    verticalScrollBar()->setSingleStep(24);
    // The layout grows the scroll range a slice at a time; a refill waits for its old place.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ThumbnailGrid::restoreScroll);
}

ThumbnailGrid::~ThumbnailGrid() = default;

void ThumbnailGrid::Clear()
{
    m_scrollBeforeClear = verticalScrollBar()->value();
    m_model->clear();
    m_current = QPersistentModelIndex();
}

std::vector<GridFile> ThumbnailGrid::listing(const QString& folder) const
{
    std::vector<GridFile> listed;
    if (folder.isEmpty())
        return listed;
    // By name: what Windows file systems give unasked, and what a photographer expects.
    QDir dir(folder);
    const QFileInfoList files
        = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QSet<QString> names;
    for (const QFileInfo& file : files)
        names.insert(file.fileName());
    const ThumbnailProvider& provider = m_model->provider();
    for (const QFileInfo& file : files) {
        if (provider.isListed(file.fileName()))
            listed.push_back({file.absoluteFilePath(), names.contains(rawSettingsName(file))});
    }
    if (m_fillOrder)
        m_fillOrder(listed);
    return listed;
}

void ThumbnailGrid::FillFromDirectory(const QString& folder)
{
    const bool sameFolder = !m_folder.isEmpty() && folder == m_folder;
    m_folder = folder;
    m_model->append(listing(folder));
    // The scroll bar keeps its value until the new layout has shrunk its range, so another
    // folder would open wherever the last one was left.
    m_scrollToRestore = sameFolder ? m_scrollBeforeClear : -1;
    if (sameFolder)
        restoreScroll();
    else
        verticalScrollBar()->setValue(0);
    emit filled();
}

void ThumbnailGrid::Resync()
{
    if (m_folder.isEmpty())
        return;
    if (m_model->sync(listing(m_folder))) {
        emit filled();
        return;
    }
    const QString folder = m_folder;
    Clear();
    FillFromDirectory(folder);
}

void ThumbnailGrid::restoreScroll()
{
    if (m_scrollToRestore < 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(std::min(m_scrollToRestore, bar->maximum()));
    if (bar->maximum() >= m_scrollToRestore)
        m_scrollToRestore = -1;
}

void ThumbnailGrid::SetCurrentImage(int index)
{
    const QModelIndex entry = m_model->index(index);
    if (!entry.isValid())
        return;
    m_scrollToRestore = -1;
    selectionModel()->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
    m_current = entry;
    scrollTo(entry);
}

void ThumbnailGrid::MoveCurrentImage(int index)
{
    const QModelIndex entry = m_model->index(index);
    if (!entry.isValid())
        return;
    m_scrollToRestore = -1;
    selectionModel()->setCurrentIndex(entry, QItemSelectionModel::NoUpdate);
    m_current = entry;
    scrollTo(entry);
}

void ThumbnailGrid::SelectAll()
{
    selectAll();
    const int count = ImageCount();
    m_current
        = count > 0 ? QPersistentModelIndex(m_model->index(count - 1)) : QPersistentModelIndex();
    if (m_current.isValid())
        selectionModel()->setCurrentIndex(m_current, QItemSelectionModel::NoUpdate);
}

void ThumbnailGrid::SelectShown()
{
    QItemSelection shown;
    int last = -1;
    for (int row = 0; row < ImageCount(); ++row) {
        if (isRowHidden(row))
            continue;
        shown.select(m_model->index(row), m_model->index(row));
        last = row;
    }
    selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect);
    m_current = last >= 0 ? QPersistentModelIndex(m_model->index(last)) : QPersistentModelIndex();
    if (m_current.isValid())
        selectionModel()->setCurrentIndex(m_current, QItemSelectionModel::NoUpdate);
}

void ThumbnailGrid::Deselect()
{
    clearSelection();
    m_current = QPersistentModelIndex();
}

int ThumbnailGrid::ImageCount() const
{
    return m_model->rowCount();
}

QModelIndexList ThumbnailGrid::selectionInOrder() const
{
    // Ranges are kept in the order they were selected; rows within a range ascend.
    QModelIndexList rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(m_model->index(row));
    }
    return rows;
}

int ThumbnailGrid::GetMultiSelectedImagesCount() const
{
    return static_cast<int>(selectionModel()->selectedIndexes().size());
}

int ThumbnailGrid::GetMultiSelectedImages(int i) const
{
    const QModelIndexList rows = selectionInOrder();
    return i >= 0 && i < rows.size() ? rows[i].row() : -1;
}

QString ThumbnailGrid::GetImageFileName(int index) const
{
    return m_model->filePath(index);
}

int ThumbnailGrid::ImageAtPos(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

int ThumbnailGrid::CurrentImage() const
{
    return m_current.isValid() ? m_current.row() : -1;
}

int ThumbnailGrid::ImageOriginalWidth(int index) const
{
    return m_model->fullImageInfo(index).width;
}

int ThumbnailGrid::ImageOriginalHeight(int index) const
{
    return m_model->fullImageInfo(index).height;
}

int ThumbnailGrid::ImageBitCount(int index) const
{
    return m_model->fullImageInfo(index).bitsPerPixel;
}

void ThumbnailGrid::SetThumbSize(int width, int height)
{
    m_delegate->setBoxSize(QSize(width, height));
    // Made to the size they are shown at, inside the border, so painting never rescales them.
    m_model->setMaxSide(std::max(1, std::max(width, height) - 2 * ThumbnailDelegate::kBorder));
}

int ThumbnailGrid::ThumbWidth() const
{
    return m_delegate->boxSize().width();
}

int ThumbnailGrid::ThumbHeight() const
{
    return m_delegate->boxSize().height();
}

void ThumbnailGrid::SetEnableImageShadow(bool on)
{
    m_delegate->setShadow(on);
    viewport()->update();
}

bool ThumbnailGrid::EnableImageShadow() const
{
    return m_delegate->shadow();
}

void ThumbnailGrid::SetShowFileDetails(bool on)
{
    if (on == m_delegate->showDetails())
        return;
    m_delegate->setShowDetails(on);
    Update();
}

bool ThumbnailGrid::ShowFileDetails() const
{
    return m_delegate->showDetails();
}

void ThumbnailGrid::Update()
{
    applyCellSize();
    doItemsLayout();
    viewport()->update();
}

void ThumbnailGrid::applyCellSize()
{
    setGridSize(m_delegate->cellSize(fontMetrics()));
}

void ThumbnailGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return; // between thumbnails: selection and current image stay as they are
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_current = index;
}

void ThumbnailGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit gridClicked();
}

void ThumbnailGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton)
        emit pointerMoved(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void ThumbnailGrid::keyPressEvent(QKeyEvent* event)
{
    const bool plain
        = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (m_current.isValid())
            emit openRequested();
        return;
    }
    if (plain && event->key() == Qt::Key_Space) {
        toggleCurrent();
        return;
    }
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    // Moving with the arrow keys makes the entry reached the current image, as a click would.
    if (currentIndex() != before && currentIndex().isValid()) {
        m_current = currentIndex();
        emit currentMovedByKey();
    }
}

// Space adds the current entry to the selection or takes it out, leaving the rest alone.
void ThumbnailGrid::toggleCurrent()
{
    const QModelIndex entry = currentIndex();
    if (!entry.isValid())
        return;
    selectionModel()->select(entry, QItemSelectionModel::Toggle);
    m_current = entry;
}

void ThumbnailGrid::paintEvent(QPaintEvent* event)
{
    // Entries run left to right in cells of one size, so the rows in view follow from the
    // scroll position; the model drops the thumbnails far from them.
    const QSize cell = gridSize();
    // Hidden entries (filtered out, the JPEG of a pair) take no cell, so places and rows differ:
    // the entries at the corners of the view name the rows in view when they can be found.
    // An empty place at the far corner means the entries end within the view.
    const int shownColumns = cell.width() > 0 ? std::max(1, viewport()->width() / cell.width()) : 1;
    const QModelIndex firstShown = indexAt(QPoint(cell.width() / 2, cell.height() / 2));
    const QModelIndex lastShown = indexAt(QPoint(
        shownColumns * cell.width() - cell.width() / 2, viewport()->height() - cell.height() / 2));
    if (firstShown.isValid()) {
        m_model->keepNear(
            firstShown.row(), lastShown.isValid() ? lastShown.row() : ImageCount() - 1);
    } else if (ImageCount() > 0 && cell.width() > 0 && cell.height() > 0) {
        const int columns = std::max(1, viewport()->width() / cell.width());
        const int top = verticalScrollBar()->value();
        const int first = top / cell.height() * columns;
        const int last = ((top + viewport()->height()) / cell.height() + 1) * columns - 1;
        m_model->keepNear(first, std::min(last, ImageCount() - 1));
    }
    QListView::paintEvent(event);
}

void ThumbnailGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_popup)
        m_popup->exec(event->globalPos());
}

bool ThumbnailGrid::viewportEvent(QEvent* event)
{
    // The hint is whatever the pointer handler last put into toolTip(); empty shows none.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (toolTip().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), toolTip(), viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}
