#pragma once
// The one list of the user's routes, the search-match list the routes window's outline shows,
// and the routes file "Preferences/MarlixRoutes.plist".
//
// The list owns its routes (shared: the active route of the route controller and the outline
// hold them too). Routes refer to waypoints of the waypoint list by identity; the file refers to
// them by name, so the waypoints are loaded first. At start the file is read with the waypoint
// file, off the main thread (readAlong), and taken in right after the waypoints.
//
// The file is one XML property list whose root dictionary maps a key to each route's entry
// (Route: "name" and "waypoint_<i>"). The key is the route's name; the name read back is the
// entry's own "name", so two routes of one name are both kept: the later ones go under a key
// made unique with " (2)", " (3)", ... Saving needs a writable folder and writes whole or not
// at all; a file that exists but cannot be read is copied aside as "<file>.unreadable" before
// anything may overwrite it (as the marker lists do).
//
// It is also the routes outline's data (RoutesOutlineModel: rows, cells, renames, drags and
// drops) and keeps the outline's selection, expanded routes and column widths across reloads.
// Main thread only.

#include "navdata/ChartMarkersModel.h"
#include "navdata/UnreadableFiles.h"
#include "navdata/formats/ImportReport.h"
#include "navdata/WaypointsModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class QAbstractButton;
class QWidget;

namespace marlix {

class ChartMarkerView;
class Route;
class RoutesOutlineModel;
class Waypoint;
class WaypointController;
class WaypointReference;
class WaypointsModel;

class RoutesModel : public QObject {
    Q_OBJECT
public:
    using Routes = std::vector<std::shared_ptr<Route>>;
    static constexpr qsizetype kNotFound = -1;

    // The shared instance, made on first use and kept for the whole run; it reads the shared
    // waypoint list and hands it its route links (linkWaypoints).
    static RoutesModel* routes();
    // The routes file, relative to the library folder.
    static QString defaultPath() { return QStringLiteral("Preferences/MarlixRoutes.plist"); }

    // `waypoints` is the shared list unless a test hands its own (not owned; it outlives this).
    explicit RoutesModel(WaypointsModel* waypoints = nullptr);
    // Hands the waypoint list what its changes and deletions ask of this route list (a changed
    // waypoint reloads the outline; a deleted one leaves every route, the selection kept). The
    // waypoint list then calls into this one: it must outlive the link, or be unlinked.
    void linkWaypoints();
    ~RoutesModel() override;

    WaypointsModel* waypoints() const { return waypoints_; }

    // ---- the list ----
    qsizetype count() const { return qsizetype(routes_.size()); }
    qsizetype countMatch() const { return qsizetype(matches_.size()); }
    // Null out of range.
    std::shared_ptr<Route> route(qsizetype index) const;
    std::shared_ptr<Route> routeMatch(qsizetype index) const;
    qsizetype indexOf(const Route* route) const;
    qsizetype indexOfMatch(const Route* route) const;
    const Routes& routeArray() const { return routes_; }
    const Routes& matchArray() const { return matches_; }
    // The first route whose name equals the text trimmed of spaces and tabs (case counts).
    std::shared_ptr<Route> routeFromName(const QString& text) const;
    // "RT0001" ... "RT9999": the first no route has; null when all are taken.
    QString uniqueName() const;
    // Gives the route uniqueName; nothing when there is none.
    void setUniqueName(Route& route) const;
    // Appends, then setChanged for it; the match list is not updated (callers clear the
    // search). Null is ignored. A read of the routes file under way is taken in first.
    void add(std::shared_ptr<Route> route);
    // setChanged for the route first (its area is redrawn while it is still there), then it
    // leaves the list and the match list, and the outline reloads. Out of range is ignored.
    void remove(qsizetype index);
    // The route at that match-list row leaves the match list, and the list as remove does.
    void removeMatch(qsizetype index);
    // Removes every reference to that waypoint object from every route (emptied routes stay);
    // true when any was removed. Neither marks nor redraws: the caller does.
    bool removeWaypoint(const Waypoint* waypoint);
    // removeWaypoint for every waypoint `leaving` answers true for, in one pass over the routes'
    // references: the same routes left, at the cost of the references alone, not of their count
    // times the waypoints' (a reference without a waypoint is not asked about). True when any
    // reference was removed; false for an empty test.
    bool removeWaypoints(const WaypointsModel::LeavingTest& leaving);
    // True when any route refers to that waypoint object.
    bool hasWaypoint(const Waypoint* waypoint) const;

    // ---- search ----
    // Trims spaces and tabs (null stays null) and rebuilds the match list from routesThatMatch;
    // the caller reloads the outline. The text is kept: routes read later are matched against it.
    void setMatch(const QString& text);
    // Makes the match list again for the text it was last made for (all routes before any
    // search): routes an import added are listed at once, as the search lists them. The caller
    // reloads the outline.
    void matchAgain() { setMatch(matchText_.value_or(QString())); }
    // The routes, in list order, that a search for the text lists: all for a null or empty
    // text; else those through a waypoint the waypoint list's search finds for it, those whose
    // name begins with it (case ignored), and with two or more characters those whose name
    // contains it. The waypoint search runs once for the text.
    Routes routesThatMatch(const QString& text) const;

    // ---- changes and the chart view ----
    // Sets the changed flag and enables the Save button; with a chart view, drops the chart's
    // cached route path and redraws the route (null: the selected route) for the waypoint; marks
    // the parent window edited.
    void setChanged(Route* route, const Waypoint* waypoint);
    bool changed() const { return changed_; }
    void setSaveButton(QAbstractButton* button);
    void setParentWindow(QWidget* window);
    void setView(ChartMarkerView* view) { view_ = view; }
    ChartMarkerView* chartView() const { return view_; }
    // Has a view that draws routes (RouteChartView) redraw the route for the waypoint (null:
    // all of it).
    static void setNeedsDisplay(ChartMarkerView* view, const Route* route, const Waypoint* waypoint);
    void setNeedsDisplayForRoute(const Route* route, const Waypoint* waypoint)
    {
        setNeedsDisplay(view_, route, waypoint);
    }
    // Has such a view drop its cached drawn route path.
    static void resetRoutePath(ChartMarkerView* view);

    // ---- the outline (RoutesOutlineModel.cpp) ----
    // The routes window's outline: the match list's routes with their references below them,
    // columns "routeName", "routeBearing", "routeDistance". The outline is not owned; its item
    // model (outlineModel) is, and outlives it.
    void setupOutlineView(QTreeView* outline);
    QTreeView* outlineView() const { return outline_; }
    RoutesOutlineModel* outlineModel() const { return model_; }
    // True while a cell of the outline is being edited.
    bool editing() const;
    // True while reloadData rebuilds the outline: selection changes then are not the user's.
    bool reloading() const { return reloading_; }
    // The route of the selected row, or of the selected reference's row; null when nothing is
    // selected. Without an outline, what setSelectedRoute left.
    std::shared_ptr<Route> selectedRoute() const;
    // The selected reference; null when a route row or nothing is selected.
    std::shared_ptr<WaypointReference> selectedReference() const;
    void setSelectedRoute(const std::shared_ptr<Route>& route);
    // Selects the route's row (a reference given: the route expanded and the reference's row)
    // and scrolls to it; nothing when it is not listed. The selection question is not asked.
    // False when nothing was selected.
    bool selectItem(const Route* route, const WaypointReference* reference = nullptr);
    void expandRoute(const Route* route);
    // Remember the selected route; later select its row again (when it is still listed) and
    // forget it.
    void saveSelected();
    void restoreSelected();
    // Has the outline read the list again (expanded routes and the selection kept by identity),
    // unless a cell is being edited; then dataReloaded.
    void reloadData();
    // Asked before the user moves the outline's selection (null: always yes), and before a
    // route's name cell opens an editor (null: always yes).
    void setSelectionShouldChange(std::function<bool()> ask) { selectionShouldChange_ = std::move(ask); }
    void setShouldEdit(std::function<bool(const Route&)> ask) { shouldEdit_ = std::move(ask); }
    bool shouldEdit(const Route& route) const { return !shouldEdit_ || shouldEdit_(route); }
    // A refused rename ("NSRouteAlreadyExists"): by default the message and a beep. Tests
    // replace it.
    void setRefusal(std::function<void(const QString& key)> refuse) { refuse_ = std::move(refuse); }
    void refuse(const QString& key) const;

    // The bearing column: true below 0.01 degrees of variation in size, magnetic otherwise; the
    // outline reloads only when that changes.
    void setCompassVariation(float degrees);
    bool trueBearings() const { return trueBearings_; }
    // The distance column: leg lengths or the distance from the route's start.
    void toggleDistance() { cumulativeDistance_ = !cumulativeDistance_; }
    bool cumulativeDistance() const { return cumulativeDistance_; }
    // The setting "<identifier>ColumnWidth"; loading applies it only when both exist.
    void loadColumnWidth(const QString& identifier);
    void saveColumnWidth(const QString& identifier);

    // The reference row's figures; -1 for the first reference, one without waypoint, or (the
    // bearing) a leg from the same waypoint object or from or to a missing position. The
    // bearing is true; `variation`, when given, gets the variation at the reference's waypoint
    // unless the bearings are true (then 0).
    float waypointDistance(const Route& route, std::size_t index, bool cumulative) const;
    float waypointBearing(const Route& route, std::size_t index, float* variation) const;
    // Renames a route as the outline's name cell does: trimmed; a name routeFromName finds is
    // refused (refuse "NSRouteAlreadyExists"). True when the name changed.
    bool renameRoute(Route& route, const QString& text);
    // The route points of a GPX file that name existing waypoints, in file order; the rest of
    // the file is not looked at. Empty when the file cannot be read as XML.
    std::vector<std::shared_ptr<Waypoint>> routePointsFromGPX(const QString& path) const;

    // ---- the routes file ----
    // False when the path cannot be resolved, the folder is not writable or the write fails;
    // nothing changes then. On success the changed flag and the window's edited mark clear.
    // A read of the routes file under way (readAlong) is taken in first.
    bool save(const QString& path);
    // Replaces the list by the file's routes sorted by name (NameOrder); false, with the list
    // as it was, when the file is missing or unreadable. Neither the changed flag nor the match
    // list change.
    bool load(const QString& path);
    // load() as the waypoint list's background read carries it (WaypointsModel::
    // loadInBackground): the file is read and its routes made on the read thread, their names
    // looked up among the waypoints read; the main thread puts them before the routes made
    // meanwhile (as if loaded first), makes the match list again when one was made (for the
    // text it was made for), reloads the outline and emits routesRead. Nothing (an empty
    // function) when there is no file at the path.
    WaypointsModel::AlongRead readAlong(const QString& path);
    void setFileAccess(ChartMarkersModel::FileAccess access) { access_ = std::move(access); }
    // Why the last save failed; none after one that worked (see ChartMarkersModel).
    const std::optional<SaveFailure>& lastSaveFailure() const { return lastSaveFailure_; }

    // ---- import and export ----
    // Through the readers and writers of navdata/formats, one object per call (see
    // ChartMarkersModel); importError() says why the last import answered false.
    bool csvImportRoute(const QString& path, WaypointController* delegate, Route* route);
    bool csvExportRoute(const QString& path, const Route* route);
    bool kmlImport(const QString& path, WaypointController* delegate);
    bool kmlExportRoute(const QString& path, const Route* route);
    bool gpxImport(const QString& path, const QColor& color, WaypointController* delegate);
    bool gpxExportRoute(const QString& path, const Route* route);
    const QString& importError() const { return importError_; }
    const formats::ImportReport& importReport() const { return importReport_; }

Q_SIGNALS:
    // The list's outline is to be read again.
    void dataReloaded();
    // The routes file read at start is in the list (readAlong).
    void routesRead();

private:
    // The file's routes from its entries, their references found through `find`, sorted by
    // name; none (with the file to be kept aside) when entries there are but no route entry.
    static std::optional<Routes> routesOf(const QVariantMap& entries,
        const std::function<std::shared_ptr<Waypoint>(const QString&)>& find);

    WaypointsModel* waypoints_;
    Routes routes_;
    Routes matches_;
    // The text the match list was last made for; none before the first.
    std::optional<QString> matchText_;
    // The outline's selection as the user or selectItem left it (by identity).
    std::weak_ptr<Route> selected_;
    std::weak_ptr<WaypointReference> selectedReference_;
    std::weak_ptr<Route> saveSelectedRoute_;
    QPointer<QTreeView> outline_;
    RoutesOutlineModel* model_ = nullptr;
    std::vector<std::weak_ptr<Route>> expanded_;
    std::function<bool()> selectionShouldChange_;
    std::function<bool(const Route&)> shouldEdit_;
    std::function<void(const QString&)> refuse_;
    bool trueBearings_ = false;
    bool cumulativeDistance_ = false;
    bool reloading_ = false;
    bool selecting_ = false;
    ChartMarkerView* view_ = nullptr;
    QPointer<QAbstractButton> saveButton_;
    QPointer<QWidget> parentWindow_;
    bool changed_ = false;
    ChartMarkersModel::FileAccess access_;
    UnreadableFiles unreadable_;
    std::optional<SaveFailure> lastSaveFailure_;
    QString importError_;
    formats::ImportReport importReport_;
};

} // namespace marlix
