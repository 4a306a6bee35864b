#pragma once
// What the route list asks of a chart view that draws routes: redraw a route (for one of its
// waypoints, or all of it when the waypoint is null) and drop the cached drawn route path (a
// null route). A chart view that does not implement this interface beside ChartMarkerView does
// not answer these requests. Main thread only.

namespace marlix {

class Route;
class Waypoint;

class RouteChartView {
public:
    virtual ~RouteChartView() = default;
    virtual void setNeedsDisplayForRoute(const Route* route, const Waypoint* waypoint) = 0;
    virtual void buildRoutePath(const Route* route) = 0;
};

} // namespace marlix
