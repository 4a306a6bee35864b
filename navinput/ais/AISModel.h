#pragma once
// The one table of AIS and radar targets, keyed by MMSI (see AISPosition for the key's
// meanings) and kept in table order: by distance from the own ship while an own position is
// known, else by name. It is the AIS window's item model and the chart's list of targets.
//
// Main thread only, like every model. Lifetimes: the table owns its targets; a pointer it hands
// out stays valid until the target leaves the table (removePosition, removeAll). Anyone who
// keeps one across events (a selection) holds sharedPosition() or a weak pointer from it.
//
// Change notices: an update of one target signals dataChanged for its row only
// (positionChanged); inserting and removing rows signal rows inserted and removed; re-sorting
// is a layout change that moves persistent indexes with their targets.

#include "core/TableColumn.h"
#include "core/NSCogFormatter.h"
#include "core/NSDtwFormatter.h"
#include "core/NSLenFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "navinput/ais/AISPosition.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace marlix {

class AISModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Columns in their order of display.
    enum Column { ShowColumn, NameColumn, LengthColumn, BeamColumn, TimeColumn, CogColumn, SogColumn,
                  BearingColumn, DistanceColumn, ColumnCount };
    enum Role {
        // The cell's value as a number, date or text (invalid where the cell shows nothing):
        // float for COG, SOG, bearing and distance, uint for length and beam, QDateTime for time.
        ValueRole = Qt::UserRole + 1,
        // Header roles: the column identifier ("aisShow"...), its width and minimum width in
        // pixels (int), for the window that lays out the table.
        ColumnIdentifierRole = marlix::ColumnIdentifierRole,
        ColumnWidthRole = marlix::ColumnWidthRole,
        ColumnMinimumWidthRole = marlix::ColumnMinimumWidthRole,
    };

    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();
    // An own fix re-sorts the table at most this often (seconds).
    static constexpr qint64 kSortInterval = 5;

    // The shared table, created on first use and never freed.
    static AISModel* ais();

    explicit AISModel(QObject* parent = nullptr);
    ~AISModel() override;

    // ---- targets ----
    // The target with that MMSI; a new one when there is none, named "~<MMSI>" (or "~???" for
    // an MMSI of 0 or below), entered and sorted into the table.
    AISPosition* aisPositionWithMMSI(std::int32_t mmsi);
    // The target at a row of the table; nullptr out of range.
    AISPosition* aisPosition(qint64 index) const;
    // Its row, or kNotFound.
    qint64 indexOfPosition(const AISPosition* position) const;
    // The target as a shared pointer (empty when it is not in the table).
    std::shared_ptr<AISPosition> sharedPosition(const AISPosition* position) const;
    // Removes the target with that target's MMSI and re-sorts.
    void removePosition(const AISPosition* position);
    void removeAll();
    std::size_t count() const { return positions_.size(); }
    // All targets, in no defined order (a copy: the table may change while it is walked).
    std::vector<AISPosition*> positionEnumerator() const;

    // Tell the views that one target's fields changed: dataChanged for its row.
    void positionChanged(const AISPosition* position);

    // ---- order ----
    // Stores the own position and re-sorts when the last sort is kSortInterval seconds old or
    // older, or when the position is the no-position point; otherwise only remembers the fix
    // for ownPosition(). Also called with (-10000, -10000) when the fix is lost.
    void plotPosition(const NavPoint& own);
    // By name (case-insensitive, digit runs by value, an empty name as "ZZ") while the stored
    // own position is unknown, else by distance (targets without a distance last, in their
    // previous order); the MMSI breaks ties so the order is total.
    void sortPositions();
    NavPoint positionOnGPS() const { return positionOnGPS_; }
    QDateTime lastSortDate() const { return lastSortDate_; }
    void setLastSortDate(const QDateTime& date) { lastSortDate_ = date; }

    // ---- distances ----
    // Where the own position for a single target's distance comes from: the GPS input's
    // current fix. By default the last position given to plotPosition(). (-10000, -10000)
    // means none.
    using OwnPositionProvider = std::function<NavPoint()>;
    void setOwnPositionProvider(OwnPositionProvider provider);
    NavPoint ownPosition() const;
    // Distance and bearing of every target from `own`; a target without a position (one
    // coordinate missing is none) gets none (-1). Nothing changes while `own` is unknown, so a
    // lost fix keeps the last figures. Rows whose figures changed are signalled.
    void updateDistances(const NavPoint& own);
    // The same for one target, from the provider's own position.
    void updateDistance(AISPosition* position);

    // ---- chart ----
    void resetPositionOnChart();
    // The chart view to redraw (not owned). It is asked through its invokable methods
    // "setNeedsDisplayForAISPosition(const marlix::AISPosition*)" and
    // "scrollToAISPosition(const marlix::AISPosition*)", when it has them.
    void setView(QObject* view) { chartView_ = view; }
    QObject* view() const { return chartView_; }
    // Redraws the target (nullptr: all) in `view`; also emits needsDisplay.
    void setNeedsDisplay(QObject* view, const AISPosition* position);
    void setNeedsDisplayForAISPosition(const AISPosition* position);
    void scrollToAISPosition(const AISPosition* position);

    // ---- display ----
    // The variation (degrees, east positive) applied to courses and bearings shown (the course
    // formatter's); a change refreshes those columns.
    void setCompassVariation(float degrees);
    float variation() const { return cogFormatter_.variation(); }
    // Refreshes every row and sets dataReloaded.
    void reloadData();
    // Refreshes only the rows whose display changed without a signal of their own since they
    // were last signalled: a target that timed out meanwhile (the clock's doing); every row when
    // the distance or speed units changed. Sets dataReloaded. After an update that signalled its
    // own row, this shows the same table as reloadData() without repainting the rest.
    void refreshRows();
    bool dataReloaded() const { return dataReloaded_; }
    void resetDataReloaded() { dataReloaded_ = false; }
    // The identifier of a column ("aisShow", "aisName", ...); empty out of range.
    static QString columnIdentifier(int column);

    // ---- item model ----
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only the Show column's check state is editable: any value toggles the show flag (the
    // target's drawing is invalidated first).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // The target's symbol needs redrawing (nullptr: every target).
    void needsDisplay(const marlix::AISPosition* position);

private:
    void applyOrder(std::vector<AISPosition*> order);
    bool ownPositionKnown() const;
    static bool setFigures(AISPosition* position, const NavPoint& own);
    // The time-out state a row was last signalled with, and the units of the last reload.
    void rowSignalled(const AISPosition* position);
    static std::pair<std::uint32_t, std::uint32_t> units();

    std::map<std::int32_t, std::shared_ptr<AISPosition>> positions_;
    std::vector<AISPosition*> sorted_;
    NavPoint positionOnGPS_{kNoPosition, kNoPosition};
    NavPoint lastFix_{kNoPosition, kNoPosition};
    OwnPositionProvider ownPositionProvider_;
    QDateTime lastSortDate_;
    QPointer<QObject> chartView_;
    // Column formatters (in the user's units, read at every call); the course formatter also
    // shows bearings.
    NSCogFormatter cogFormatter_;
    NSSogFormatter sogFormatter_;
    NSDtwFormatter distanceFormatter_;
    NSLenFormatter lengthFormatter_;
    bool dataReloaded_ = true;
    // What refreshRows compares with: by MMSI, whether the target was timed out when its whole
    // row was last signalled; the distance and speed units of the last reload.
    std::unordered_map<std::int32_t, bool> timedOutShown_;
    std::pair<std::uint32_t, std::uint32_t> unitsShown_{units()};
};

} // namespace marlix
