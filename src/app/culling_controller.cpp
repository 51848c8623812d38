/*
 * Keeps what is known of each picture in m_known, keyed by path, and derives from it which rows of
 * the grid are visible. A fill of the grid calls orderFill(), which reads the sidecars, pairs the
 * files, sorts them and starts a background reading of camera ratings; the grid's filled signal
 * then leads to applyVisibility(). Changes of filter, pairing or decision end there as well, so
 * the counts and hidden rows are worked out in one place. The members are touched on the
 * controller's own thread; the worker gets copies and a shared stop flag.
 */
#include "app/culling_controller.h"

#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "convert/capture_time.h"
#include "convert/picture_pairs.h"
#include "core/pelmora_error.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QItemSelectionModel>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Paths are QString in the grid and the hashes but bytes in the file system's encoding for the
// picture library. qt() is the way back, and a path must survive the round trip unchanged or the
// lookups by path in orderFill() miss it.
std::string native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString qt(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Stars, reject and unreject all count as the rating part; only a label change is written as the
// label part.
pelmora::DecisionParts partsOf(const pelmora::DecisionChange& change)
{
    return change.kind == pelmora::DecisionChange::Kind::Label ? pelmora::DecisionParts::Label
                                                               : pelmora::DecisionParts::Rating;
}

using CameraRatings = QList<QPair<QString, int>>;

} // namespace

CullingController::CullingController(ThumbnailGrid* grid, QObject* parent)
    : QObject(parent)
    , m_grid(grid)
{
    m_grid->setFillOrder([this](std::vector<GridFile>& files) { orderFill(files); });
    connect(m_grid, &ThumbnailGrid::filled, this, &CullingController::applyVisibility);
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &CullingController::dropHiddenCompanions);
}

CullingController::~CullingController()
{
    // Raising the flag first lets the newest reading stop before its next file instead of going
    // through the whole list. Earlier readings had theirs raised when they were replaced.
    if (m_cameraStop)
        *m_cameraStop = true;
    for (QFuture<void>& reading : m_cameraReads)
        reading.waitForFinished();
}

// The JPEG of a pair shown as one is never selected on its own (not even by "select all"):
// the batch then converts the RAW, and Delete asks about the JPEG.
void CullingController::dropHiddenCompanions()
{
    if (!m_groupPairs || m_companions.isEmpty())
        return;
    QItemSelection companions;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedIndexes())
        if (m_companions.contains(index.data(ThumbnailModel::PathRole).toString()))
            companions.select(index, index);
    // Deselecting raises selectionChanged and so calls this function again; that second pass finds
    // no companion left and ends the chain.
    if (!companions.isEmpty())
        m_grid->selectionModel()->select(companions, QItemSelectionModel::Deselect);
}

void CullingController::setFilter(const pelmora::DecisionFilter& filter)
{
    m_filter = filter;
    applyVisibility();
}

void CullingController::setSort(CullSort sort)
{
    if (sort == m_sort)
        return;
    m_sort = sort;
    emit refillWanted();
}

void CullingController::setGroupPairs(bool on)
{
    if (on == m_groupPairs)
        return;
    m_groupPairs = on;
    applyVisibility();
}

pelmora::PictureDecision CullingController::decisionOf(const QString& path) const
{
    // A path not read yet gives a default decision, not an error.
    return m_known.value(path).decision;
}

QString CullingController::companionOf(const QString& path) const
{
    return m_groupPairs ? m_companion.value(path) : QString();
}

// Reads every sidecar (a few small files), pairs RAW and JPEG, and puts the pictures in the
// chosen order, each pair's JPEG right after its RAW.
void CullingController::orderFill(std::vector<GridFile>& files)
{
    // Marks a new fill: a camera reading started for an earlier one compares its number with this
    // and throws its result away.
    ++m_generation;
    m_known.clear();
    m_companion.clear();
    m_companions.clear();
    std::vector<std::string> paths;
    QStringList undecided;
    QStringList unreadable;
    for (const GridFile& file : files) {
        paths.push_back(native(file.path));
        const pelmora::DecisionRead read = m_store.read(paths.back(), false);
        if (!read.error.empty())
            unreadable.append(qt(read.error));
        m_known.insert(file.path, {read.decision, read.origin == pelmora::DecisionOrigin::Sidecar});
        if (read.sidecar.empty())
            undecided.append(file.path);
    }
    std::vector<pelmora::PictureUnit> units = pelmora::groupPictureUnits(paths);
    for (const pelmora::PictureUnit& unit : units)
        if (unit.paired()) {
            m_companion.insert(qt(unit.main), qt(unit.companion));
            m_companions.insert(qt(unit.companion));
        }
    // The key is worked out once per picture, not at each comparison, because it may mean opening
    // the file. The sort is stable and descending swaps the operands instead of reversing the
    // result, so equal keys keep the order of groupPictureUnits(): ratings 3, 5, 3 become 5, 3, 3
    // with the two threes in their old order.
    auto sortBy = [&units](auto key, bool descending) {
        std::vector<std::pair<decltype(key(units[0].main)), size_t>> keys;
        for (size_t i = 0; i < units.size(); ++i)
            keys.emplace_back(key(units[i].main), i);
        std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
            return descending ? b.first < a.first : a.first < b.first;
        });
        std::vector<pelmora::PictureUnit> sorted;
        for (const auto& k : keys)
            sorted.push_back(units[k.second]);
        units = std::move(sorted);
    };
    if (!units.empty()) {
        switch (m_sort) {
        // Leaves the units in the order groupPictureUnits() returned them.
        case CullSort::Name:
            break;
        case CullSort::CaptureTime:
            sortBy([](const std::string& p) { return pelmora::captureTimeText(p); }, false);
            break;
        case CullSort::Rating:
            sortBy([this](const std::string& p) { return decisionOf(qt(p)).rating; }, true);
            break;
        case CullSort::Size:
            sortBy([](const std::string& p) { return QFileInfo(qt(p)).size(); }, false);
            break;
        }
    }
    // The units carry only paths, so the full GridFile entries are set aside here and picked up
    // again in the new order.
    QHash<QString, GridFile> byPath;
    for (const GridFile& file : files)
        byPath.insert(file.path, file);
    files.clear();
    for (const pelmora::PictureUnit& unit : units)
        for (const std::string& path : unit.files())
            files.push_back(byPath.value(qt(path)));
    if (!unreadable.isEmpty())
        emit problem(unreadable.join(QLatin1Char('\n')));
    readCameraRatings(undecided);
}

// The camera's own rating needs the file's metadata, which for a RAW takes a while: it is read
// in the background and shown when it comes.
void CullingController::readCameraRatings(const QStringList& paths)
{
    if (m_cameraStop)
        *m_cameraStop = true; // an earlier folder's reading is of no use any more
    m_cameraPending = !paths.isEmpty();
    if (paths.isEmpty())
        return;
    // A new flag for each reading: resetting the old one could set a reading going again that was
    // just told to stop. The worker shares ownership, so the flag outlives its replacement here.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_cameraStop = stop;
    auto* watcher = new QFutureWatcher<CameraRatings>(this);
    const quint64 generation = m_generation;
    connect(watcher, &QFutureWatcher<CameraRatings>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // The pending mark is left alone too, since it now belongs to the newer reading.
        if (generation != m_generation)
            return;
        for (const auto& [path, rating] : watcher->result()) {
            auto known = m_known.find(path);
            // A decision written while the reading was under way has set fromSidecar, and the
            // camera's rating must not overwrite it.
            if (known != m_known.end() && !known->fromSidecar)
                known->decision.rating = rating;
        }
        m_cameraPending = false;
        applyVisibility();
    });
    // Captures copies and not `this`, so the worker never reaches into the hashes the controller
    // is changing.
    const QFuture<CameraRatings> reading = QtConcurrent::run([paths, stop] {
        CameraRatings ratings;
        for (const QString& path : paths) {
            if (*stop)
                break;
            if (const int rating = pelmora::cameraRating(native(path)); rating != 0)
                ratings.append({path, rating});
        }
        return ratings;
    });
    // Finished readings are dropped so that the list does not grow with every folder; a stopped
    // one stays until it is really over, because the destructor has to wait for it.
    m_cameraReads.removeIf([](const QFuture<void>& earlier) { return earlier.isFinished(); });
    m_cameraReads.append(QFuture<void>(reading));
    // Set after finished is connected, so that a very short reading cannot end unnoticed.
    watcher->setFuture(reading);
}

bool CullingController::shows(const QString& path) const
{
    const std::string file = native(path);
    const pelmora::PictureDecision decision = decisionOf(path);
    const QString companion = companionOf(path);
    // A pair shows when either of its files passes, both judged by the RAW's decision: a filter
    // for JPEG alone still shows the pair, through its JPEG.
    return m_filter.accepts(file, decision)
        || (!companion.isEmpty() && m_filter.accepts(native(companion), decision));
}

void CullingController::applyVisibility()
{
    const ThumbnailModel* model = m_grid->thumbnailModel();
    m_shown = 0;
    m_total = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString path = model->filePath(row);
        const bool companion = m_groupPairs && m_companions.contains(path);
        const bool shown = !companion && shows(path);
        m_total += companion ? 0 : 1;
        m_shown += shown ? 1 : 0;
        // True when the row's state is the opposite of what is wanted, so rows already right are
        // not touched.
        if (m_grid->isRowHidden(row) == shown)
            m_grid->setRowHidden(row, !shown);
    }
    dropHiddenCompanions();
    m_grid->viewport()->update();
    emit countsChanged(m_shown, m_total);
}

void CullingController::writeDecision(const QString& path, const pelmora::PictureDecision& decision,
    pelmora::DecisionParts parts, QStringList& failures)
{
    try {
        m_store.write(native(path), decision, parts);
        // Reached only if the write did not throw: after a failure the grid goes on showing the
        // earlier decision. The failure is collected, so the other pictures still get their
        // change.
        m_known.insert(path, {decision, true});
    } catch (const pelmora::PelmoraError& error) {
        failures.append(QString::fromUtf8(error.what()));
    }
}

void CullingController::applyToPicture(const QString& path, const pelmora::DecisionChange& change)
{
    QStringList failures;
    decide(path, change, failures);
    if (!failures.isEmpty())
        emit problem(failures.join(QLatin1Char('\n')));
    applyVisibility();
}

void CullingController::decide(
    const QString& path, const pelmora::DecisionChange& change, QStringList& failures)
{
    // Worked out once from the RAW's decision and written to both files, so a pair whose sidecars
    // differed comes out alike.
    const pelmora::PictureDecision decision = change.appliedTo(decisionOf(path));
    writeDecision(path, decision, partsOf(change), failures);
    if (const QString companion = companionOf(path); !companion.isEmpty())
        writeDecision(companion, decision, partsOf(change), failures);
}

void CullingController::applyToSelection(const pelmora::DecisionChange& change)
{
    QStringList paths;
    // The JPEG of a pair follows its RAW; selected on its own (after "select all"), it would
    // take the change twice.
    for (int i = 0; i < m_grid->GetMultiSelectedImagesCount(); ++i) {
        const QString path = m_grid->GetImageFileName(m_grid->GetMultiSelectedImages(i));
        if (!(m_groupPairs && m_companions.contains(path)))
            paths.append(path);
    }
    // A negative CurrentImage() means there is no current picture.
    if (paths.isEmpty() && m_grid->CurrentImage() >= 0)
        paths.append(m_grid->GetImageFileName(m_grid->CurrentImage()));
    if (paths.isEmpty())
        return;
    QStringList failures;
    for (const QString& path : paths)
        decide(path, change, failures);
    if (!failures.isEmpty())
        emit problem(failures.join(QLatin1Char('\n')));
    applyVisibility();
}
