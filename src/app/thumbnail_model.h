#pragma once

#include "app/thumbnail_provider.h"

#include <QAbstractListModel>
#include <QHash>
#include <QThreadPool>

#include <memory>
#include <vector>

// The grid's entries: one file each, with its thumbnail produced in the background the first
// time someone asks for it (the delegate asks when it paints the entry). Results arrive on the
// owning thread; a Clear or a new size discards everything still pending. An entry whose
// thumbnail cannot be made is removed.
class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1 };

    explicit ThumbnailModel(
        std::shared_ptr<const ThumbnailProvider> provider, QObject* parent = nullptr);
    ~ThumbnailModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const ThumbnailProvider& provider() const { return *m_provider; }
    void clear();
    void append(const QStringList& paths);
    QString filePath(int row) const;

    // The longest side a thumbnail is made with; changing it drops every thumbnail made.
    void setMaxSide(int maxSide);
    int maxSide() const { return m_maxSide; }

    // The row's thumbnail, or null while it is being made (the first call starts that).
    const QImage* thumbnail(int row);
    // The full image's size and depth once its thumbnail is made, else zeros.
    GridThumbnail fullImageInfo(int row) const;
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
        State state = State::NotAsked;
        GridThumbnail thumb;
    };

    void deliver(quint64 generation, quint64 id, GridThumbnail result);
    void discardPending();
    void reindex();

    std::shared_ptr<const ThumbnailProvider> m_provider;
    std::vector<Entry> m_entries;
    QHash<quint64, int> m_rowOfId;
    QThreadPool m_pool;
    quint64 m_generation = 0;
    quint64 m_nextId = 1;
    int m_nextPriority = 0;
    int m_pending = 0;
    int m_maxSide = 150;
};
