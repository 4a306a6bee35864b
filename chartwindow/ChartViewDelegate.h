#pragma once
// The channel through which the chart window, its palette, its overview and the chart manager
// report what happens to the chart (scrolling, zooming, charts loaded and unloaded, view
// options switched). The application delegate owns the one object that implements it.

namespace marlix {

class ChartViewDelegate {
public:
    virtual ~ChartViewDelegate() = default;
};

} // namespace marlix
