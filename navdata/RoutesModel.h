#pragma once
// The shared route list. stand-in: filled by the route list; until then it holds no routes,
// so no route refers to a waypoint and the waypoint list's calls below change nothing.

#include <QObject>

namespace marlix {

class ChartMarkerView;
class Route;
class Waypoint;

class RoutesModel : public QObject {
    Q_OBJECT
public:
    // The shared instance, made on first use and kept for the whole run.
    static RoutesModel* routes();

    // Has the table that shows the list read it again.
    void reloadData();

    // ---- what the waypoint list asks when it renames or deletes a waypoint ----
    // stand-in: filled by the route list ("Routes: ..."); the defaults are those of a list
    // without routes.
    // The route selected in the routes window, or null.
    virtual Route* selectedRoute() const { return nullptr; }
    // Redraws the route on the chart view when it refers to the waypoint.
    virtual void setNeedsDisplay(ChartMarkerView* view, Route* route, const Waypoint* waypoint);
    // Remember and restore the outline's selection around a deletion.
    virtual void saveSelected() {}
    virtual void restoreSelected() {}
    // Removes every reference to the waypoint from every route; true when a route changed.
    virtual bool removeWaypoint(const Waypoint* waypoint);
    // True when a route refers to the waypoint.
    virtual bool hasWaypoint(const Waypoint* waypoint) const;
    // Marks the route list changed for the route (null: any) and the waypoint.
    virtual void setChanged(Route* route, const Waypoint* waypoint);

Q_SIGNALS:
    // The list's table is to be read again.
    void dataReloaded();

protected:
    RoutesModel();
};

} // namespace marlix
