#pragma once
// The chart-view delegate of the chart views: turns their reports into work for the
// tile-image caches.

#include "chartwindow/ChartViewDelegate.h"

namespace marlix {

class CachedImageChartViewDelegate : public ChartViewDelegate {
public:
    CachedImageChartViewDelegate();
    ~CachedImageChartViewDelegate() override;
};

} // namespace marlix
