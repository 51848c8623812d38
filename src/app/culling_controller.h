#pragma once

#include "convert/decision_filter.h"
#include "convert/decision_sidecar.h"
#include "convert/picture_decision.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class ThumbnailGrid;
struct GridFile;

// The order the grid shows a folder in.
enum class CullSort { Name, CaptureTime, Rating, Size };

// The photographer's decisions over the grid of one folder: the stars, label and reject of
// every picture (from its sidecar, else the camera's rating, read in the background), RAW+JPEG
// pairs shown once (the JPEG's entry hidden), the filter that hides what does not match, and
// the order of the fill. Any view sets decisions through apply...(), which writes the sidecars
// of every file of the picture and shows the result at once.
class CullingController : public QObject {
    Q_OBJECT
public:
    explicit CullingController(ThumbnailGrid* grid, QObject* parent = nullptr);
    // Waits for the camera ratings still being read: they use the RAW plug-in, which must not
    // go away under them.
    ~CullingController() override;

    void setFilter(const pelmora::DecisionFilter& filter);
    const pelmora::DecisionFilter& filter() const { return m_filter; }
    // Takes effect with the next fill (refillWanted asks for one).
    void setSort(CullSort sort);
    CullSort sort() const { return m_sort; }
    void setGroupPairs(bool on);
    bool groupPairs() const { return m_groupPairs; }
    void setSidecarNaming(pelmora::SidecarNaming naming)
    {
        m_store = pelmora::DecisionStore(naming);
    }
    pelmora::SidecarNaming sidecarNaming() const { return m_store.naming(); }

    pelmora::PictureDecision decisionOf(const QString& path) const;
    // The JPEG of a RAW shown as one picture with it ("" for a single file, or when pairs are
    // shown apart).
    QString companionOf(const QString& path) const;

    // The change for the grid's selection, or its current picture when nothing is selected.
    void applyToSelection(const pelmora::DecisionChange& change);
    // The change for one picture (and the JPEG of its pair).
    void applyToPicture(const QString& path, const pelmora::DecisionChange& change);

    // Pictures the filter shows and pictures of the folder (a pair counts once).
    int shownCount() const { return m_shown; }
    int totalCount() const { return m_total; }
    // Camera ratings still being read for files without a sidecar.
    bool cameraRatingsPending() const { return m_cameraPending; }

signals:
    void countsChanged(int shown, int total);
    // The order changed: the folder should be filled again.
    void refillWanted();
    // A sidecar that could not be read or written, for the user to see.
    void problem(const QString& message);

private:
    struct Known {
        pelmora::PictureDecision decision;
        bool fromSidecar = false;
    };
    void orderFill(std::vector<GridFile>& files);
    void readCameraRatings(const QStringList& paths);
    void applyVisibility();
    void dropHiddenCompanions();
    bool shows(const QString& path) const;
    void decide(const QString& path, const pelmora::DecisionChange& change, QStringList& failures);
    void writeDecision(const QString& path, const pelmora::PictureDecision& decision,
        pelmora::DecisionParts parts, QStringList& failures);

    ThumbnailGrid* m_grid;
    pelmora::DecisionStore m_store;
    pelmora::DecisionFilter m_filter;
    CullSort m_sort = CullSort::Name;
    bool m_groupPairs = true;
    QHash<QString, Known> m_known;
    QHash<QString, QString> m_companion; // RAW -> JPEG
    QSet<QString> m_companions;          // the JPEGs of pairs
    quint64 m_generation = 0;
    QList<QFuture<void>> m_cameraReads; // every reading not known to be over

    std::shared_ptr<std::atomic<bool>> m_cameraStop;
    bool m_cameraPending = false;
    int m_shown = 0;
    int m_total = 0;
};
