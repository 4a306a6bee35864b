#pragma once
// Where an import's waypoints, routes and track points land: straight in the lists on the main
// thread (ListLanding, as an import always did), or in an ImportPlan made off the main thread
// and taken into the lists there in one step (PlanLanding). A file of 200,000 waypoints made,
// named, grouped and merged one at a time on the main thread held the window for seconds. GPX,
// KML/KMZ and CSV files go both ways; each format's delivery hands the landing what the file
// holds, and the landing plays the lists' rules.
//
// A plan is made against a ListsSnapshot taken on the main thread when the import starts: the
// names and positions of the waypoint list as copies, the waypoints themselves only to be handed
// to route references (never read or changed off the main thread), the import group's name, the
// chart's centre and the track list's names. Both landings follow one rule set, so a plan taken
// in leaves the lists exactly as the same import made on the main thread would have left them,
// provided the waypoint list did not change meanwhile: takeIn refuses a plan whose snapshot is no
// longer current (the caller makes it again). The track list may grow meanwhile (captures): a
// planned point whose name a new point took is given the next free one. Rules that read the
// route list (a KML route's unique name) or the whole track list (a CSV track file's points by
// date) are noted in the plan and played when it is taken in, against the lists as they are then.
//
// A file imported again does not double what it brought: a route the route list holds already
// (its name, and the same waypoints in the same order: a second import merges its points into
// the waypoints the first made) and a track (a GPX segment, a KML line) whose points the track
// list holds one after another (the same positions, and the same times where the file gives
// them) are left out and said once in the report. Both are judged where the import's result
// joins the lists (takeIn, ListLanding::finish), against the lists as they are then. Routes
// that joined the list join the routes window's match list at once (RoutesModel::matchAgain).

#include "navdata/formats/FormatFiles.h"
#include "navdata/formats/ImportReport.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace marlix {

class ChartMarker;
class GPSTransfer;
class GPSTransferDelegate;
class RoutesModel;
class Route;
class Track;
class TracksModel;
class Waypoint;
class WaypointsModel;

namespace formats {

// The lists as an import found them. Made on the main thread; read on any thread.
struct ListsSnapshot {
    // Whether the plan may give track points keys of their own (GPX and KML files): then the
    // track list's names are copied, 50,000 of them at most.
    enum class TrackKeys { given, none };
    // `delegate`: the waypoint window's controller, whose list the import delivers to; any
    // other delegate, or none, delivers no waypoints. Main thread.
    static std::shared_ptr<const ListsSnapshot> take(GPSTransferDelegate* delegate, TrackKeys keys = TrackKeys::given);
    // The waypoint list still stands as taken (its change count). Main thread.
    bool waypointsCurrent() const;

    GPSTransferDelegate* delegate = nullptr; // compared, never called off the main thread
    WaypointsModel* list = nullptr;          // null: no waypoints are delivered
    quint64 listChanges = 0;
    std::vector<std::shared_ptr<Waypoint>> waypoints; // the list, in order
    std::vector<QString> names;                       // their names as stored
    std::vector<std::pair<float, float>> positions;   // their longitude and latitude as stored
    QString importGroup;                              // the import group's name
    QPointF center;                                   // where a point without a known position goes
    quint64 tracksChanges = 0;
    QSet<QString> trackNames; // empty for TrackKeys::none
};

// How a route of a file is named when it joins the route list.
enum class RouteNaming {
    asGiven,     // the file's name (GPX)
    uniqueInList // the file's name unless empty or a route of the list has it, else the list's next "Route n" (KML)
};

// The file a plan was made from and the import that takes it: a plan serves only that import.
enum class PlanSource { gpx, kml, csvWaypoints, csvRoute, csvTracks };

// What a point of a file is: a waypoint of its own (a GPX `wpt`, a KML point placemark, a line of
// a CSV waypoint file), or a point of a route, which passes its waypoints again by name. The
// waypoints a file gives one name become one waypoint, at the last position given, and the
// report names them (once each); route points are not counted.
enum class PointKind { waypoint, routePoint };

// Notes a delivery of `kind` of the point named `name` into a waypoint whose flags are `flags`
// (0 for one not given before by this import), and tells `report` a second waypoint of the file.
void noteDelivery(quint8& flags, PointKind kind, const QString& name, ImportReport& report);

// What an import does to the lists, made off the main thread.
struct ImportPlan {
    // A waypoint of the list the file delivered again: where it ends, and whether it moved
    // (then it joins the import group and its description is the last non-empty one given).
    struct Change {
        std::size_t index = 0; // into the snapshot's waypoints
        QPointF position;
        QString description; // null: left as it is
        bool moved = false;
        std::optional<unsigned> icon; // none: left as it is
    };
    struct NewRoute {
        std::shared_ptr<Route> route;
        RouteNaming naming = RouteNaming::asGiven;
    };
    // The plan is current: its snapshot's waypoint list stands as taken, and positions parsed
    // in a position format were parsed in the one the user has now. Main thread.
    bool current() const;

    std::shared_ptr<const ListsSnapshot> snapshot;
    PlanSource source = PlanSource::gpx;
    QColor color; // the track points' colour it was made with
    bool whole = false; // what the import answers: the whole file read (GPX, KML), the import's outcome (CSV)
    QString error;
    std::optional<quint32> positionFormat; // the position format its positions were parsed in, if any
    // Appended in this order; moved into the lists when taken in.
    mutable std::vector<std::shared_ptr<Waypoint>> created;
    std::vector<Change> changes;                    // in the order of first delivery
    std::shared_ptr<Waypoint> lastCreated;
    std::vector<NewRoute> routes;
    // The references a CSV route file adds to the route its caller gives (not joined to the
    // route list here); null for any other plan.
    std::shared_ptr<Route> givenRoute;
    mutable std::vector<std::shared_ptr<Track>> trackPoints; // moved into the list when taken in
    // Beside trackPoints: dated by their key, given no date. Both change when taken in (a track
    // the list holds leaves them).
    mutable std::vector<bool> trackPointsDatedByKey;
    mutable std::vector<std::size_t> trackRuns; // where each track of the file starts in trackPoints
    qint64 nextTrackKey = 0; // past every key the planned points took
    // The track points are added by date (addByDate, a CSV track file) rather than appended
    // under fresh keys; how many were added is known once taken in.
    bool tracksByDate = false;
    mutable qsizetype tracksAdded = 0;
    mutable bool taken = false; // taken in: a second import of the file starts from its document
    // What the plan takes in and what the file refused (a CSV track file's points are counted
    // once they are added by date; routes and tracks the lists hold already once taken in).
    mutable ImportReport report;
};

// The route list holds this route already: a route of its name (any name, for a route that
// came without one) through the very same waypoints in the same order. Main thread.
bool routeListed(const RoutesModel& routes, const Route& route);

// The track list's points by position, to see whether it holds a track of a file already.
class ListedTracks {
public:
    explicit ListedTracks(const TracksModel& tracks);
    // The list holds points [first, end) one after another: the same positions and, for the
    // points the file dated (datedByKey false or absent), the same dates.
    bool holds(const std::vector<std::shared_ptr<Track>>& points, std::size_t first, std::size_t end,
               const std::vector<bool>& datedByKey) const;

private:
    std::vector<std::shared_ptr<ChartMarker>> list_;
    QHash<QPair<float, float>, std::vector<std::size_t>> at_; // list indexes by position
};

// TracksModel::add(point, 0) for each point in turn (a point of a date the list holds replaces
// it; the oldest are dropped past kMaximumCount), with the same list at the end, in one pass
// over an index of dates: one at a time cost the square of the file's length. Null points are
// skipped. Answers how many were appended (not replacing one). Main thread.
qsizetype addByDate(TracksModel& tracks, const std::vector<std::shared_ptr<Track>>& points);

// Takes the plan into the lists through `delegate` (the one its snapshot was taken for), in one
// step: one append to each list, one changed mark, one redraw, one outline reload. False, and
// nothing changed, when the plan is not current, its snapshot was taken for another delegate,
// or it was taken in already. A CSV route file's references (givenRoute) are left to the
// caller. Main thread.
bool takeIn(const ImportPlan& plan, GPSTransferDelegate* delegate);

// Where a file import hands its waypoints, routes and track points. One object per import.
class Landing {
public:
    virtual ~Landing() = default;
    // The waypoint list's first free "WPnnnn" as it stands after this import's deliveries so
    // far (UniqueWaypointNames); empty when all are taken.
    virtual QString freeName() = 0;
    // What GPSTransfer::createWaypointFromGPS gives for the point (never a goto), with the icon
    // of that image name (IconIndexes) set on it unless `icon` is none; null when none. A second
    // waypoint (`kind`) of the file into the same one is said in the report.
    virtual std::shared_ptr<Waypoint> waypoint(const QString& name, const QPointF& position, const QString& description,
                                               const std::optional<QString>& icon, PointKind kind) = 0;
    // Where a waypoint this landing gave stands now, as stored (longitude, latitude).
    virtual std::pair<float, float> stored(const Waypoint& waypoint) const = 0;
    virtual void route(std::shared_ptr<Route> route, RouteNaming naming) = 0;
    virtual ImportedTrackPoints& trackPoints() = 0;
    // A track of the file starts (a GPX segment, a KML line): the points delivered until the
    // next start are one track, left out as a whole when the track list holds it.
    virtual void trackStart() = 0;
    virtual void trackPoint(std::shared_ptr<Track> point) = 0;
    // The file is delivered: what waits for its end joins the lists. Before report().
    virtual void finish() = 0;
    // What landed so far, and what the delivery refused.
    virtual ImportReport& report() = 0;
    // Waypoints are taken (the import runs for the waypoint window's controller).
    virtual bool takesWaypoints() const = 0;
};

// Straight into the lists. Main thread.
class ListLanding : public Landing {
public:
    explicit ListLanding(GPSTransfer& transfer) : transfer_(transfer) {}
    ~ListLanding() override;
    QString freeName() override { return names_.next(); }
    std::shared_ptr<Waypoint> waypoint(const QString& name, const QPointF& position, const QString& description,
                                       const std::optional<QString>& icon, PointKind kind) override;
    std::pair<float, float> stored(const Waypoint& waypoint) const override;
    void route(std::shared_ptr<Route> route, RouteNaming naming) override;
    ImportedTrackPoints& trackPoints() override { return points_; }
    void trackStart() override { flushTrack(); }
    void trackPoint(std::shared_ptr<Track> point) override;
    void finish() override;
    ImportReport& report() override { return report_; }
    bool takesWaypoints() const override;

private:
    // The track delivered since its start joins the list, unless the list holds it.
    void flushTrack();

    GPSTransfer& transfer_;
    std::vector<std::shared_ptr<Track>> track_; // the current track's points, not yet in the list
    std::vector<bool> trackDatedByKey_;
    std::optional<ListedTracks> listed_;        // made at the first track, of the list as it was
    bool routesAdded_ = false;
    UniqueWaypointNames names_;
    IconIndexes icons_;
    ImportedTrackPoints points_;
    ImportReport report_;
    QHash<const Waypoint*, quint8> given_; // the waypoints given (each counted once), noteDelivery's flags
};

// Into a plan, against its snapshot; any thread. The rules of WaypointController's
// createWaypointFromGPS (merge by name, the first of equal names in list order; a waypoint
// delivered at the position it stands at is left alone; new ones appended in the import group)
// and of UniqueWaypointNames, played on copies.
class PlanLanding : public Landing {
public:
    explicit PlanLanding(ImportPlan& plan);
    QString freeName() override;
    std::shared_ptr<Waypoint> waypoint(const QString& name, const QPointF& position, const QString& description,
                                       const std::optional<QString>& icon, PointKind kind) override;
    std::pair<float, float> stored(const Waypoint& waypoint) const override;
    void route(std::shared_ptr<Route> route, RouteNaming naming) override
    {
        plan_.routes.push_back({std::move(route), naming});
        ++plan_.report.routes;
    }
    ImportedTrackPoints& trackPoints() override { return points_; }
    void trackStart() override;
    void trackPoint(std::shared_ptr<Track> point) override;
    void finish() override {}
    // The waypoints are counted as the plan has them: made, and of the list delivered again.
    ImportReport& report() override;
    bool takesWaypoints() const override { return snapshot_.list != nullptr; }

private:
    struct Slot {
        bool listed; // a waypoint of the list (index into the snapshot), else one this import made
        std::size_t index;
    };
    void gather();

    ImportPlan& plan_;
    const ListsSnapshot& snapshot_;
    bool gathered_ = false;
    QHash<QString, Slot> byName_; // by WaypointsModel::comparableName
    QSet<QString> taken_;         // the names as stored
    unsigned nextNumber_ = 1;
    QHash<std::size_t, std::size_t> changeOf_; // snapshot index -> plan_.changes
    QHash<const Waypoint*, std::size_t> listed_; // a waypoint of the list given out -> its snapshot index
    std::vector<quint8> changeDeliveries_;  // beside plan_.changes: noteDelivery's flags
    std::vector<quint8> createdDeliveries_; // beside plan_.created: noteDelivery's flags
    IconIndexes icons_;
    ImportedTrackPoints points_;
};

} // namespace formats
} // namespace marlix
