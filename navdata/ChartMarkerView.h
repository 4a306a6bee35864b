#pragma once
// What a marker list reaches of the windows that show it, declared here so the lists stay
// below the chart window: the chart view that draws the markers and the table that lists them.
// The chart window controller hands its chart view to the lists (setView), the list windows
// their tables (setupTableView). The defaults do nothing: a view that cannot scroll to a
// marker or redraw a kind of marker simply does not answer the request. Main thread only.

#include <QString>

#include <optional>

namespace marlix {

class Annotate;
class ChartMarker;

class ChartMarkerView {
public:
    virtual ~ChartMarkerView() = default;

    // Brings the chart window forward and centres the chart on the marker's position.
    virtual void scrollToChartMarker(const ChartMarker& marker) { (void)marker; }
    // Redraws the annotation segment that starts at `startPoint`; null redraws every annotation.
    virtual void setNeedsDisplayForAnnotate(const Annotate* startPoint) { (void)startPoint; }
};

class ChartMarkerTable {
public:
    virtual ~ChartMarkerTable() = default;

    // True while a cell of the table is being edited.
    virtual bool editing() const = 0;
    virtual void reloadData() = 0;
    // The width of the column with this identifier; empty when the table has no such column.
    virtual std::optional<double> columnWidth(const QString& identifier) const = 0;
    // Sets it when the table has that column.
    virtual void setColumnWidth(const QString& identifier, double width) = 0;
};

} // namespace marlix
