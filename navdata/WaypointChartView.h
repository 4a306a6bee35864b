#pragma once
// What the waypoint list asks of the chart view beyond what every marker list asks
// (ChartMarkerView): redrawing one waypoint and the goto's cross-track line. A chart view that
// draws waypoints implements it beside ChartMarkerView; the list finds it on the view it was
// handed (a view without it does not answer these requests). Main thread only.

#include <QRectF>

namespace marlix {

class Waypoint;

class WaypointChartView {
public:
    virtual ~WaypointChartView() = default;

    // Redraws the area of the waypoint's symbol and name (for the goto waypoint its approach
    // circle too); null redraws the whole visible overlay. Answers the area redrawn.
    virtual QRectF setNeedsDisplayForWaypoint(const Waypoint* waypoint) = 0;
    // Redraws the goto's cross-track line.
    virtual void setNeedsDisplayForCrossTrack() = 0;
    // The goto (its waypoint or its start) changed: its figures are worked out again from the
    // last fix now, not at the next fix.
    virtual void gotoChanged() {}
};

} // namespace marlix
