#pragma once
// The one list of the user's routes, the search-match list the routes window's outline shows,
// and the routes file "Preferences/MarlixRoutes.plist".
//
// The list owns its routes (shared: the active route of the route controller and the outline
// hold them too). Routes refer to waypoints of the waypoint list by identity; the file refers to
// them by name, so the waypoints are loaded first.
//
// The file is one XML property list whose root dictionary maps a key to each route's entry
// (Route: "name" and "waypoint_<i>"). The key is the route's name; the name read back is the
// entry's own "name", so two routes of one name are both kept: the later ones go under a key
// made unique with " (2)", " (3)", ... Saving needs a writable folder and writes whole or not
// at all; a file that exists but cannot be read is copied aside as "<file>.unreadable" before
// anything may overwrite it (as the marker lists do).
//
// The outline side (its rows, drag and drop) is the routes window's; what it leaves here is
// the selected route, kept as state. Main thread only.

#include "navdata/ChartMarkersModel.h"
#include "navdata/UnreadableFiles.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class QAbstractButton;
class QWidget;

namespace marlix {

class ChartMarkerView;
class Route;
class Waypoint;
class WaypointController;
class WaypointsModel;

class RoutesModel : public QObject {
    Q_OBJECT
public:
    using Routes = std::vector<std::shared_ptr<Route>>;
    static constexpr qsizetype kNotFound = -1;

    // The shared instance, made on first use and kept for the whole run; it reads the shared
    // waypoint list.
    static RoutesModel* routes();
    // The routes file, relative to the library folder.
    static QString defaultPath() { return QStringLiteral("Preferences/MarlixRoutes.plist"); }

    // `waypoints` is the shared list unless a test hands its own (not owned; it outlives this).
    explicit RoutesModel(WaypointsModel* waypoints = nullptr);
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
    // search). Null is ignored.
    void add(std::shared_ptr<Route> route);
    // setChanged for the route first (its area is redrawn while it is still there), then it
    // leaves the list and the match list, and the outline reloads. Out of range is ignored.
    void remove(qsizetype index);
    // The route at that match-list row leaves the match list, and the list as remove does.
    void removeMatch(qsizetype index);
    // Removes every reference to that waypoint object from every route (emptied routes stay);
    // true when any was removed. Neither marks nor redraws: the caller does.
    bool removeWaypoint(const Waypoint* waypoint);
    // True when any route refers to that waypoint object.
    bool hasWaypoint(const Waypoint* waypoint) const;

    // ---- search ----
    // Trims spaces and tabs (null stays null) and rebuilds the match list from routesThatMatch;
    // the caller reloads the outline.
    void setMatch(const QString& text);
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

    // ---- the outline (stand-in: filled by the routes window's outline; kept as state) ----
    // The route selected in the routes window, or null.
    std::shared_ptr<Route> selectedRoute() const { return selected_.lock(); }
    void setSelectedRoute(const std::shared_ptr<Route>& route) { selected_ = route; }
    // Remember and restore the selection around a deletion.
    void saveSelected() { saveSelectedRoute_ = selected_; }
    void restoreSelected();
    // Has the outline read the list again.
    void reloadData();

    // ---- the routes file ----
    // False when the path cannot be resolved, the folder is not writable or the write fails;
    // nothing changes then. On success the changed flag and the window's edited mark clear.
    bool save(const QString& path);
    // Replaces the list by the file's routes sorted by name (NameOrder); false, with the list
    // as it was, when the file is missing or unreadable. Neither the changed flag nor the match
    // list change.
    bool load(const QString& path);
    void setFileAccess(ChartMarkersModel::FileAccess access) { access_ = std::move(access); }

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

Q_SIGNALS:
    // The list's outline is to be read again.
    void dataReloaded();

private:
    WaypointsModel* waypoints_;
    Routes routes_;
    Routes matches_;
    std::weak_ptr<Route> selected_;
    std::weak_ptr<Route> saveSelectedRoute_;
    ChartMarkerView* view_ = nullptr;
    QPointer<QAbstractButton> saveButton_;
    QPointer<QWidget> parentWindow_;
    bool changed_ = false;
    ChartMarkersModel::FileAccess access_;
    UnreadableFiles unreadable_;
    QString importError_;
};

} // namespace marlix
