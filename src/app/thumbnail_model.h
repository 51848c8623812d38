#pragma once

#include "app/thumbnail_provider.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

// One file of a folder fill.
struct GridFile {
    QString path;
    bool hasRawSettings = false; // a per-image RAW settings file sits beside it
};

// The grid's entries: one file each, with its thumbnail produced in the background the first
// time someone asks for it (the delegate asks when it paints the entry). Results arrive on the
// owning thread; a Clear or a new size discards everything still pending. An entry whose
// thumbnail cannot be made is removed, unless its metadata could be read (a placeholder).
//
// Only the thumbnails near the grid's view are kept: the grid reports the rows it shows, and
// pictures further away are dropped (and their pending work cancelled), so a folder of
// thousands of files costs a few screens of thumbnails. The full image's size and depth stay.
class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        DetailsRole,     // file size and date, for the optional second caption line (read
                         // from the disk the first time it is asked for)
        RawSettingsRole, // bool: the badge
        PlaceholderRole, // bool: no picture can be made, the metadata could be read
    };
    // Screens of thumbnails kept on each side of the rows in view.
    static constexpr int kScreensCached = 2;

    explicit ThumbnailModel(
        std::shared_ptr<const ThumbnailProvider> provider, QObject* parent = nullptr);
    ~ThumbnailModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const ThumbnailProvider& provider() const { return *m_provider; }
    void clear();
    void append(const std::vector<GridFile>& files);
    // Brings the entries in line with a new listing of the same folder, in the same order:
    // entries whose file is gone are removed, new files are inserted where they sort, and the
    // rest keep their thumbnails (so selection and scroll position survive). Answers false,
    // changing nothing, when the listing's order does not agree with the entries'.
    bool sync(const std::vector<GridFile>& files);
    QString filePath(int row) const;
    int rowOfPath(const QString& path) const;
    // The file got a RAW settings file after the fill: its badge shows from now on, and its
    // thumbnail is made again (the old one stays on screen until the new one arrives).
    void markRawSettings(int row);

    // The longest side a thumbnail is made with; changing it drops every thumbnail made.
    void setMaxSide(int maxSide);
    int maxSide() const { return m_maxSide; }

    // The row's thumbnail, or null while it is being made (the first call starts that). A
    // placeholder entry answers a null image.
    const QImage* thumbnail(int row);
    // The full image's size and depth once its thumbnail is made, else zeros.
    GridThumbnail fullImageInfo(int row) const;
    // The grid shows rows first..last: thumbnails beyond the cache around them are dropped.
    void keepNear(int first, int last);
    // Thumbnails held in memory now.
    int cachedCount() const;
    // Thumbnails asked for and not yet delivered.
    int pendingCount() const { return m_pending; }
    // Waits until no thumbnail is being made (tests and benchmarks).
    void waitForWorkers() { m_pool.waitForDone(); }

signals:
    // Every requested thumbnail has arrived (or failed) and nothing is pending.
    void idle();

private:
    enum class State { NotAsked, Pending, Ready };
    struct Entry {
        quint64 id = 0;
        QString path;
        QString caption;
        mutable QString details;
        bool hasRawSettings = false;
        State state = State::NotAsked;
        quint64 request = 0; // the pending request, so that a cancelled one's answer is ignored
        std::shared_ptr<std::atomic<bool>> cancelled;
        GridThumbnail thumb;
    };

    void deliver(quint64 generation, quint64 id, quint64 request, GridThumbnail result);
    void release(Entry& entry);
    void discardPending();
    void reindex();
    void removeGone(const QSet<QString>& listed);
    Entry newEntry(const GridFile& file);

    std::shared_ptr<const ThumbnailProvider> m_provider;
    std::vector<Entry> m_entries;
    QHash<quint64, int> m_rowOfId;
    // Entries holding a picture or waiting for one: what the cache trims.
    QSet<quint64> m_live;
    QThreadPool m_pool;
    quint64 m_generation = 0;
    quint64 m_nextId = 1;
    quint64 m_nextRequest = 1;
    int m_nextPriority = 0;
    int m_pending = 0;
    int m_maxSide = 150;
};
