#pragma once
// The one list of the user's waypoints (a marker list), the search-match list the waypoint
// window's table shows, the waypoint icons, unique names, the group memberships, and the
// waypoints file "Preferences/MarlixWaypoints.plist" (through the marker-list file of the base).
//
// The list owns its waypoints (shared: a route's reference holds its waypoint). The match list
// holds waypoints of the list, in list order, as their indexes into the list: a row costs no
// reference count and a rebuild for no text touches no waypoint, so a table of 200,000 rows is
// rebuilt in a few milliseconds. It is rebuilt by setMatch and shrinks by removeMatch, its rows
// are the table's rows (tableModel()), and it follows every change of the list's membership and
// order meanwhile: a row keeps its waypoint when others are inserted or the list is sorted, and
// goes when its waypoint leaves the list. Names are kept unique by the operations that create
// and rename waypoints, not by the list itself.
//
// Routes refer to waypoints and lie above this list: what a change or a deletion asks of them
// is the RouteLinks the route list hands over (the shared route list to the shared waypoint
// list when it is made); without them the list asks nothing of any route.
//
// The saved waypoints are read off the main thread at start (loadInBackground), the routes file
// with them. Until they are taken in, whatever creates waypoints or saves the list takes them
// in first (finishReading), and an import waits for them (whenRead): nothing that comes during
// the read is lost, doubled or saved without the file's waypoints.
//
// Main thread only, but for WaypointNameIndex on lists no other thread touches.

#include "navdata/ChartMarkersModel.h"
#include "navdata/GroupsModel.h"
#include "navdata/ReadUnderWay.h"
#include "navdata/Waypoint.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <QHash>

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

class QAbstractButton;
class QTableView;

namespace marlix {

class ChartMarkerView;
class WaypointsTableModel;

// The first waypoint of a list in list order for each name, found as
// WaypointsModel::waypointFromName finds it, in constant time: the routes file names 10,000
// waypoints, and walking the list for each held the start for a quarter of a second. Holds the
// waypoints; good while the list's membership and order are the ones it was made from. Any
// thread, for markers no other thread changes meanwhile.
class WaypointNameIndex {
public:
    explicit WaypointNameIndex(const ChartMarkersModel::Markers& waypoints);
    // Null for a null text or a name no waypoint has.
    std::shared_ptr<Waypoint> find(const QString& text) const;

private:
    QHash<QString, std::shared_ptr<Waypoint>> first_;
};

class WaypointsModel : public QObject, public ChartMarkersModel {
    Q_OBJECT
public:
    using Waypoints = std::vector<std::shared_ptr<Waypoint>>;

    // The shared list, made on first use and kept for the whole run.
    static WaypointsModel* waypoints();
    // The waypoints file, relative to the library folder.
    static QString defaultPath() { return QStringLiteral("Preferences/MarlixWaypoints.plist"); }

    WaypointsModel();
    ~WaypointsModel() override;

    // ---- the list ----
    // The list holds waypoints only: add them here (the base's add and insert take any marker).
    // First (insert) or last; then setChanged for it. Null is ignored.
    void add(std::shared_ptr<Waypoint> waypoint, bool insert);
    // Appends them in order as one change of the list, then one setChanged(nullptr): what
    // add(waypoint, false) for each did under a WaypointsBatch, without a call per waypoint.
    void addAll(Waypoints waypoints);
    // Null outside the list.
    std::shared_ptr<Waypoint> waypoint(qsizetype index) const;
    // The first waypoint whose name equals the text as setName would store it (blanks trimmed,
    // "," made a blank), neither counting blanks at the ends; case counts. Null for a null text.
    std::shared_ptr<Waypoint> waypointFromName(const QString& text) const;
    // The form in which waypointFromName compares names: the name rule, commas read as blanks,
    // then no blanks at the ends.
    static QString comparableName(const QString& text);
    // comparableName of a name as setName stored it.
    static QString comparableStoredName(const QString& stored);
    // "WP0001" ... "WP9999": the first that waypointFromName does not find; null when all are
    // taken.
    QString uniqueName() const;
    // Gives the waypoint uniqueName; its name stays when there is none.
    void setUniqueName(Waypoint& waypoint) const;
    // All waypoints, nearest first by their stored distance; a waypoint whose distance is not a
    // number comes last. The list keeps its own order.
    Waypoints sortedByDistanceFromPosition() const;

    // ---- the search-match list (the table's rows) ----
    qsizetype countMatch() const { return qsizetype(matches_.size()); }
    std::shared_ptr<Waypoint> waypointMatch(qsizetype index) const;
    // kNotFound when it is not in the match list.
    qsizetype indexOfMatch(const Waypoint* waypoint) const;
    // The waypoints the table shows, in row order (what the senders and file writers export);
    // a new list.
    Waypoints matchArray() const;
    // Trims blanks from the text (null stays null) and rebuilds the match list from it. The
    // text is kept: a read taken in later is matched against it.
    void setMatch(const QString& text);
    // The waypoints of the selected group, in list order, that a search for the text lists:
    // all for a null or empty text; else those whose name, or non-empty description, begins
    // with it (case ignored); with two or more characters also those containing it anywhere.
    Waypoints waypointsThatMatch(const QString& text) const;
    // The same as indexes into the list, in list order.
    std::vector<int> indexesThatMatch(const QString& text) const;
    // Deletes the waypoint at that match-list row from the routes (through the route links),
    // the match list and the list; an index past the end is ignored.
    void removeMatch(qsizetype index);
    // removeMatch for each of the waypoints, in one pass over the list and the match list, with
    // the same lists, routes and files after it: the routes are asked once for them all
    // (removingWaypoints; without it, for each as removeMatch asks), the list marked changed
    // once. Waypoints not in the list are ignored.
    void removeMatches(const Waypoints& waypoints);
    // The names of the match-list waypoints at those rows, in row order (rows past the end are
    // skipped).
    QStringList waypointsFromIndexes(const QList<int>& rows) const;

    // ---- the routes that refer to the waypoints ----
    // Whether a waypoint is one of many leaving the list together. Made when first asked (a
    // table of their addresses in one array): routes that hold none of them cost nothing, and
    // no set of 200,000 nodes is built for a Delete of every row.
    using LeavingTest = std::function<bool(const Waypoint* waypoint)>;
    // What a change or a deletion asks of the route list; an empty function asks nothing.
    struct RouteLinks {
        // A waypoint changed: the routes outline reads its rows again.
        std::function<void()> waypointChanged;
        // Before the waypoint leaves: redraw the selected route on the view, remember the
        // outline's selection and drop every reference to the waypoint; true when a route lost
        // one.
        std::function<bool(ChartMarkerView* view, const Waypoint* waypoint)> removingWaypoint;
        // removingWaypoint for many waypoints leaving together, in one pass over the routes: the
        // selected route redrawn whole once when it holds any of them. `leaving` answers whether
        // a waypoint is one of them, during the call only.
        std::function<bool(ChartMarkerView* view, const LeavingTest& leaving)> removingWaypoints;
        // A route lost a reference to the waypoint (null: to some of many that left together):
        // the route list is marked changed.
        std::function<void(const Waypoint* waypoint)> routesLostWaypoint;
        // The waypoint has left the list: the outline selects the remembered route again.
        std::function<void()> waypointRemoved;
    };
    void setRouteLinks(RouteLinks links) { routeLinks_ = std::move(links); }

    // ---- changes ----
    // Sets the changed flag, enables the Save button, redraws the waypoint on the chart (null:
    // the whole overlay) and has the routes outline read its rows again.
    void setChanged(const Waypoint* waypoint);
    void setSaveButton(QAbstractButton* button);
    // The shown table (and the signal) reads the list again, unless a cell is being edited.
    void reloadData() override;

    // ---- the waypoints file ----
    // Takes a read under way in first (finishReading): the file never loses its waypoints to a
    // list that has not read them yet.
    bool save(const QString& path);
    bool load(const QString& path) { return loadChartMarkers(path); }

    // ---- the saved waypoints read off the main thread ----
    // What is read with the waypoints and depends on them (the routes file, which names them):
    // worked out on the read thread from the waypoints read, in the order the list will hold
    // them, it answers what the main thread runs right after taking them in, in the same step.
    // That part is told whether the list holds exactly the waypoints read (nothing joined them
    // meanwhile); otherwise it looks names up in the list as it is.
    using AlongRead =
        std::function<std::function<void(bool listIsRead)>(const Markers& read, std::stop_token stop)>;
    // load() with the file read, its waypoints made, sorted and their groups gathered on the
    // thread "Waypoint read", and `along` worked out there after them. The main thread takes it
    // all in as one step: the waypoints (appended to what the list holds by then and sorted with
    // it), their groups, the match list made again for the last search text, `along`'s part, one
    // redraw of the chart's waypoints; then `done` with load()'s answer and what waited
    // (whenRead), in the order asked. A read is not a change to be saved. False at once (and
    // nothing called) when there is neither the file nor an `along`, or a read is under way.
    bool loadInBackground(const QString& path, AlongRead along, std::function<void(bool)> done = {});
    bool reading() const { return reading_.active(); }
    // Takes a read under way in now: waits for its thread (serving the main queue meanwhile),
    // then takes what it read in. A read the quit path stopped is read here, on the calling
    // thread, so that what follows (a save, a new waypoint) sees the file's waypoints.
    void finishReading();
    // Asks a read under way to stop, as the quit path does through the thread registry.
    void stopReading();
    // Runs `then` once a read under way is taken in (at once when none is), in the order asked.
    // Dropped when the read is stopped or the list goes first.
    void whenRead(std::function<void()> then);
    // By name (NameOrder).
    void sort() override;
    std::shared_ptr<ChartMarker> newChartMarker() const override;

    // ---- icons ----
    // The icon image; null outside the table. Loaded from the resources on first use.
    QImage iconImage(qint64 index) const;
    // The icon's label (the localized text of its key); empty outside the table.
    static QString iconLabel(qint64 index);
    // The index of the first icon whose name ("TIDESTATION") equals the text; 0 when none.
    static qsizetype iconIndex(const QString& name);

    // ---- the chart view ----
    // When `view` redraws waypoints, has it redraw that one (null: the whole overlay) and
    // answers the area; otherwise the empty rectangle.
    static QRectF setNeedsDisplay(ChartMarkerView* view, const Waypoint* waypoint);
    QRectF setNeedsDisplayForWaypoint(const Waypoint* waypoint) { return setNeedsDisplay(chartView(), waypoint); }
    static void setNeedsDisplay(ChartMarkerView* view);
    void setNeedsDisplayForCrossTrack() { setNeedsDisplay(chartView()); }
    // Tells a view that draws waypoints that the goto changed (WaypointChartView::gotoChanged).
    void gotoChanged();

    // ---- the table ----
    // The table's data source and drag source over the match list.
    WaypointsTableModel* tableModel() const { return table_; }
    // Gives the table its model, columns, widths, delegates and drag, and hands the base a view
    // of it (editing state, column widths); the table is not held.
    void setupTableView(QTableView* table);
    // Asks the waypoint window to open the position entry for the waypoint's latitude (0) or
    // longitude (1) (positionEditRequested).
    void editWaypointPosition(const std::shared_ptr<Waypoint>& waypoint, int coordinate);
    // How a refused edit is told ("NSWaypointAlreadyExists"): by default the message and a beep.
    // Tests replace it.
    void setRefusal(std::function<void(const QString& key)> refuse) { refuse_ = std::move(refuse); }
    void refuse(const QString& key) const;
    // Whether a cell of the waypoint's row may start editing (the waypoint window refuses the
    // goto waypoint's row); without a question every row may.
    void setShouldEdit(std::function<bool(const std::shared_ptr<Waypoint>&)> ask) { shouldEdit_ = std::move(ask); }
    bool shouldEdit(const std::shared_ptr<Waypoint>& waypoint) const { return !shouldEdit_ || shouldEdit_(waypoint); }

    // ---- groups ----
    GroupsModel* groups() const { return groups_; }
    // Rebuilds the user groups from the memberships, then sorts them.
    void createGroupsFromWaypoints();
    // Moves every membership of `oldName` to `newName` (trimmed), marking the list changed for
    // each waypoint moved.
    void renameGroupsInWaypoints(const QString& oldName, const QString& newName);
    enum class AssignRule { none = 0, selectedGroup = 1, importGroup = 2 };
    // Puts a new waypoint into the selected group or the import group ("NSImported", created
    // not renamable when missing); null is ignored.
    void assignGroup(Waypoint* waypoint, AssignRule rule);
    // True for the all-waypoints group; else whether the waypoint holds the group's name.
    bool groupHasWaypoint(const Group* group, const Waypoint& waypoint) const;
    bool selectedGroupHasWaypoint(const Waypoint& waypoint) const;
    Waypoints waypointsForGroup(const Group* group) const;

protected:
    // Keeps the match list's indexes on their waypoints.
    void listChanged(ListChange change, qsizetype index, const std::vector<qsizetype>* order) override;

Q_SIGNALS:
    // The list's table is to be read again.
    void dataReloaded();
    // The waypoint window opens the position entry (coordinate 0 latitude, 1 longitude).
    void positionEditRequested(std::shared_ptr<marlix::Waypoint> waypoint, int coordinate);
    // A background read (loadInBackground) is in the list, before `done` runs.
    void savedWaypointsRead();

private:
    friend class WaypointsTableModel;

    // What the read thread hands the main thread.
    struct SavedRead {
        MarkersRead read;
        // The groups the waypoints name, in the order createGroupsFromWaypoints meets them.
        QStringList groupNames;
        std::function<void(bool listIsRead)> along;
    };
    // The read of `path` (with `along`) as the thread makes it: stopped, nothing.
    static std::optional<SavedRead> readSaved(const QString& path, const AlongRead& along, std::stop_token stop);
    bool takeSaved(SavedRead saved);
    void readDone(bool ok);

    // Indexes into chartMarkerArray(), one a row.
    std::vector<int> matches_;
    QString matchText_;
    // The read under way, what it reads, and what waits for it.
    ReadUnderWay reading_;
    QString readPath_;
    AlongRead readAlong_;
    std::function<void(bool)> readDone_;
    // Dropped with the list: a read's report finds it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    GroupsModel* groups_;
    WaypointsTableModel* table_;
    QPointer<QAbstractButton> saveButton_;
    std::unique_ptr<ChartMarkerTable> tableAdaptor_;
    std::function<void(const QString&)> refuse_;
    std::function<bool(const std::shared_ptr<Waypoint>&)> shouldEdit_;
    RouteLinks routeLinks_;
    mutable std::vector<QImage> icons_;
};

} // namespace marlix
