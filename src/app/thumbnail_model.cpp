#include "app/thumbnail_model.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>

ThumbnailModel::ThumbnailModel(std::shared_ptr<const ThumbnailProvider> provider, QObject* parent)
    : QAbstractListModel(parent)
    , m_provider(std::move(provider))
{
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    // Below the user interface, so that decoding never delays a repaint or a click.
    m_pool.setThreadPriority(QThread::LowPriority);
}

ThumbnailModel::~ThumbnailModel()
{
    // Workers hold no pointer to us, but their results are posted to us: stop them first.
    discardPending();
    m_pool.waitForDone();
}

int ThumbnailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Entry& entry = m_entries[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return entry.caption;
    case PathRole:
        return entry.path;
    default:
        return {};
    }
}

void ThumbnailModel::clear()
{
    discardPending();
    beginResetModel();
    m_entries.clear();
    m_rowOfId.clear();
    endResetModel();
}

void ThumbnailModel::append(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(paths.size()) - 1);
    for (const QString& path : paths) {
        Entry entry;
        entry.id = m_nextId++;
        entry.path = path;
        entry.caption = QFileInfo(path).fileName();
        m_rowOfId.insert(entry.id, static_cast<int>(m_entries.size()));
        m_entries.push_back(std::move(entry));
    }
    endInsertRows();
}

QString ThumbnailModel::filePath(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return m_entries[static_cast<size_t>(row)].path;
}

void ThumbnailModel::setMaxSide(int maxSide)
{
    if (maxSide == m_maxSide)
        return;
    discardPending();
    m_maxSide = maxSide;
    for (Entry& entry : m_entries) {
        entry.state = State::NotAsked;
        entry.thumb.image = QImage();
    }
    if (!m_entries.empty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

const QImage* ThumbnailModel::thumbnail(int row)
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    Entry& entry = m_entries[static_cast<size_t>(row)];
    if (entry.state == State::Ready)
        return &entry.thumb.image;
    if (entry.state == State::Pending)
        return nullptr;
    entry.state = State::Pending;
    ++m_pending;
    const quint64 generation = m_generation;
    const quint64 id = entry.id;
    auto provider = m_provider;
    auto work = [model = this, provider, path = entry.path, side = m_maxSide, generation, id] {
        // Nothing may leave a worker thread: a provider that throws has simply failed.
        GridThumbnail result;
        try {
            result = provider->make(path, side);
        } catch (...) {
            result = GridThumbnail {};
        }
        // Posted, not called: the model lives on its own thread. The model outlives this call
        // (its destructor waits for the pool), and Qt drops the posted call if it is gone by
        // the time the event would be handled.
        QMetaObject::invokeMethod(
            model,
            [model, generation, id, result = std::move(result)]() mutable {
                model->deliver(generation, id, std::move(result));
            },
            Qt::QueuedConnection);
    };
    // The latest request runs first: what was painted last is what the user looks at.
    m_nextPriority = m_nextPriority == INT_MAX ? 0 : m_nextPriority + 1;
    m_pool.start(QRunnable::create(std::move(work)), m_nextPriority);
    return nullptr;
}

GridThumbnail ThumbnailModel::fullImageInfo(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    GridThumbnail info = m_entries[static_cast<size_t>(row)].thumb;
    info.image = QImage();
    return info;
}

void ThumbnailModel::deliver(quint64 generation, quint64 id, GridThumbnail result)
{
    if (generation != m_generation)
        return; // asked for before a Clear or a resize
    --m_pending;
    auto found = m_rowOfId.constFind(id);
    if (found != m_rowOfId.constEnd()) {
        const int row = found.value();
        if (result.image.isNull()) {
            beginRemoveRows(QModelIndex(), row, row);
            m_entries.erase(m_entries.begin() + row);
            reindex();
            endRemoveRows();
        } else {
            Entry& entry = m_entries[static_cast<size_t>(row)];
            entry.thumb = std::move(result);
            entry.state = State::Ready;
            emit dataChanged(index(row), index(row));
        }
    }
    if (m_pending == 0)
        emit idle();
}

void ThumbnailModel::discardPending()
{
    ++m_generation;
    m_pool.clear(); // queued work is dropped; running work finishes and is ignored
    m_pending = 0;
    for (Entry& entry : m_entries) {
        if (entry.state == State::Pending)
            entry.state = State::NotAsked;
    }
}

void ThumbnailModel::reindex()
{
    m_rowOfId.clear();
    for (size_t row = 0; row < m_entries.size(); ++row)
        m_rowOfId.insert(m_entries[row].id, static_cast<int>(row));
}
