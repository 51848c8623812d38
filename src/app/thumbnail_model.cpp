#include "app/thumbnail_model.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace {

// "24.3 MB  2024-05-06 14:03": what a photographer compares files by at a glance. Asked for
// only when painted: a stat and a date conversion for each of thousands of files would slow
// every folder fill.
QString fileDetails(const QString& path)
{
    const QFileInfo file(path);
    const QDateTime modified = file.lastModified();
    const double kb = file.size() / 1024.0;
    const QString size = kb < 1024 ? QStringLiteral("%1 KB").arg(kb, 0, 'f', kb < 10 ? 1 : 0)
                                   : QStringLiteral("%1 MB").arg(kb / 1024.0, 0, 'f', 1);
    return size + QStringLiteral("  ") + modified.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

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
    case DetailsRole:
        if (entry.details.isEmpty())
            entry.details = fileDetails(entry.path);
        return entry.details;
    case RawSettingsRole:
        return entry.hasRawSettings;
    case PlaceholderRole:
        return entry.state == State::Ready && entry.thumb.metadataOnly;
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
    m_live.clear();
    endResetModel();
}

ThumbnailModel::Entry ThumbnailModel::newEntry(const GridFile& file)
{
    Entry entry;
    entry.id = m_nextId++;
    entry.path = file.path;
    entry.caption = QFileInfo(file.path).fileName();
    entry.hasRawSettings = file.hasRawSettings;
    return entry;
}

void ThumbnailModel::append(const std::vector<GridFile>& files)
{
    if (files.empty())
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(files.size()) - 1);
    for (const GridFile& file : files) {
        m_rowOfId.insert(m_nextId, static_cast<int>(m_entries.size()));
        m_entries.push_back(newEntry(file));
    }
    endInsertRows();
}

bool ThumbnailModel::sync(const std::vector<GridFile>& files)
{
    QSet<QString> listed;
    for (const GridFile& file : files)
        listed.insert(file.path);
    // The entries that stay must come in the listing's order, or inserting by position would
    // put files in the wrong place.
    size_t next = 0;
    for (const Entry& entry : m_entries) {
        if (!listed.contains(entry.path))
            continue;
        while (next < files.size() && files[next].path != entry.path)
            ++next;
        if (next == files.size())
            return false;
        ++next;
    }
    removeGone(listed);
    for (size_t i = 0; i < files.size(); ++i) {
        const int row = static_cast<int>(i);
        if (row < rowCount() && m_entries[i].path == files[i].path) {
            if (files[i].hasRawSettings && !m_entries[i].hasRawSettings)
                markRawSettings(row);
            continue;
        }
        beginInsertRows(QModelIndex(), row, row);
        m_entries.insert(m_entries.begin() + row, newEntry(files[i]));
        reindex();
        endInsertRows();
    }
    return true;
}

// Runs of neighbouring rows go in one step each, from the end so the rows before stay put.
void ThumbnailModel::removeGone(const QSet<QString>& listed)
{
    int row = rowCount() - 1;
    while (row >= 0) {
        if (listed.contains(m_entries[static_cast<size_t>(row)].path)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !listed.contains(m_entries[static_cast<size_t>(first - 1)].path))
            --first;
        beginRemoveRows(QModelIndex(), first, row);
        for (int r = first; r <= row; ++r) {
            Entry& entry = m_entries[static_cast<size_t>(r)];
            release(entry);
            m_live.remove(entry.id);
        }
        m_entries.erase(m_entries.begin() + first, m_entries.begin() + row + 1);
        reindex();
        endRemoveRows();
        row = first - 1;
    }
}

QString ThumbnailModel::filePath(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return m_entries[static_cast<size_t>(row)].path;
}

int ThumbnailModel::rowOfPath(const QString& path) const
{
    for (size_t row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].path == path)
            return static_cast<int>(row);
    }
    return -1;
}

void ThumbnailModel::markRawSettings(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    Entry& entry = m_entries[static_cast<size_t>(row)];
    entry.hasRawSettings = true;
    // The settings change how the picture is developed: it is made again, and until then the
    // old one is shown rather than an empty box.
    if (entry.state == State::Pending && entry.cancelled)
        entry.cancelled->store(true);
    entry.state = State::NotAsked;
    emit dataChanged(index(row), index(row));
}

void ThumbnailModel::setMaxSide(int maxSide)
{
    if (maxSide == m_maxSide)
        return;
    discardPending();
    m_maxSide = maxSide;
    for (Entry& entry : m_entries) {
        if (!entry.thumb.metadataOnly)
            entry.state = State::NotAsked;
        entry.thumb.image = QImage();
    }
    m_live.clear();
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
    // A picture being made again keeps showing the one it replaces.
    const QImage* shown = entry.thumb.image.isNull() ? nullptr : &entry.thumb.image;
    if (entry.state == State::Pending)
        return shown;
    entry.state = State::Pending;
    entry.request = m_nextRequest++;
    entry.cancelled = std::make_shared<std::atomic<bool>>(false);
    m_live.insert(entry.id);
    ++m_pending;
    auto work = [model = this, provider = m_provider, path = entry.path, side = m_maxSide,
                    generation = m_generation, id = entry.id, request = entry.request,
                    cancelled = entry.cancelled] {
        // Nothing may leave a worker thread: a provider that throws has simply failed.
        GridThumbnail result;
        if (!cancelled->load()) {
            try {
                result = provider->make(path, side);
            } catch (...) {
                result = GridThumbnail {};
            }
        }
        // Posted, not called: the model lives on its own thread. The model outlives this call
        // (its destructor waits for the pool), and Qt drops the posted call if it is gone by
        // the time the event would be handled.
        QMetaObject::invokeMethod(
            model,
            [model, generation, id, request, result = std::move(result)]() mutable {
                model->deliver(generation, id, request, std::move(result));
            },
            Qt::QueuedConnection);
    };
    // The latest request runs first: what was painted last is what the user looks at.
    m_nextPriority = m_nextPriority == INT_MAX ? 0 : m_nextPriority + 1;
    m_pool.start(QRunnable::create(std::move(work)), m_nextPriority);
    return shown;
}

GridThumbnail ThumbnailModel::fullImageInfo(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    GridThumbnail info = m_entries[static_cast<size_t>(row)].thumb;
    info.image = QImage();
    return info;
}

void ThumbnailModel::keepNear(int first, int last)
{
    const int screen = std::max(1, last - first + 1);
    const int from = first - kScreensCached * screen;
    const int to = last + kScreensCached * screen;
    for (auto it = m_live.begin(); it != m_live.end();) {
        const auto found = m_rowOfId.constFind(*it);
        if (found != m_rowOfId.constEnd() && found.value() >= from && found.value() <= to) {
            ++it;
            continue;
        }
        if (found != m_rowOfId.constEnd())
            release(m_entries[static_cast<size_t>(found.value())]);
        it = m_live.erase(it);
    }
}

int ThumbnailModel::cachedCount() const
{
    int count = 0;
    for (quint64 id : m_live) {
        const auto found = m_rowOfId.constFind(id);
        if (found != m_rowOfId.constEnd()
            && !m_entries[static_cast<size_t>(found.value())].thumb.image.isNull())
            ++count;
    }
    return count;
}

// Out of the cache: the picture goes, or the work for it is called off. The entry is asked
// for again when it is painted again.
void ThumbnailModel::release(Entry& entry)
{
    if (entry.state == State::Pending && entry.cancelled)
        entry.cancelled->store(true);
    entry.state = State::NotAsked;
    entry.thumb.image = QImage();
}

void ThumbnailModel::deliver(quint64 generation, quint64 id, quint64 request, GridThumbnail result)
{
    if (generation != m_generation)
        return; // asked for before a Clear or a resize
    --m_pending;
    const auto found = m_rowOfId.constFind(id);
    if (found != m_rowOfId.constEnd()) {
        const int row = found.value();
        Entry& entry = m_entries[static_cast<size_t>(row)];
        if (entry.state == State::Pending && entry.request == request) {
            entry.cancelled.reset();
            if (result.image.isNull() && !result.metadataOnly) {
                m_live.remove(id);
                beginRemoveRows(QModelIndex(), row, row);
                m_entries.erase(m_entries.begin() + row);
                reindex();
                endRemoveRows();
            } else {
                entry.thumb = std::move(result);
                entry.state = State::Ready;
                if (entry.thumb.image.isNull())
                    m_live.remove(id); // a placeholder costs nothing to keep
                emit dataChanged(index(row), index(row));
            }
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
        if (entry.state == State::Pending) {
            entry.state = State::NotAsked;
            entry.cancelled->store(true);
            entry.cancelled.reset();
            m_live.remove(entry.id);
        }
    }
}

void ThumbnailModel::reindex()
{
    m_rowOfId.clear();
    for (size_t row = 0; row < m_entries.size(); ++row)
        m_rowOfId.insert(m_entries[row].id, static_cast<int>(row));
}
