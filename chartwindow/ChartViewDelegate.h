#pragma once
// The channel through which the chart window, its palette, its overview and the chart manager
// report what happens to the chart (scrolling, zooming, charts loaded and unloaded, view
// options switched). The application delegate makes the one object that implements it when
// it wakes; the composition root hands it to every sender: the chart window's peers, its
// scroll view, and the chart manager (which sees only the ChartLibraryDelegate part).
//
// Points are chart-view points (y up) or overview points (chart points / 16); scales are the
// denominator n of 1:n. Every report is made on the main thread, except chartViewDidLoadItem,
// which the chart manager sends from its chart-loading thread.

#include "library/ChartLibraryDelegate.h"

#include <QPointF>

#include <cstdint>

namespace marlix {

class ChartViewDelegate : public ChartLibraryDelegate {
public:
    // View menu option numbers of viewMenuOption().
    enum ViewMenuOption : int32_t {
        kOptionLowLight = 0,
        kOptionWorldBaseChart = 1,
        kOptionShowAtAllScales = 2,
        kOptionBorders = 3,
        kOptionDepthContours = 4,
        kOptionElevations = 5,
        kOptionLightSectors = 6,
        kOptionMarkNames = 7,
        kOptionPlaceNames = 8,
        kOptionSoundings = 9,
        kOptionSurface = 10,
        kOptionRecommendedRoutes = 11,
        kOptionCautionAreas = 12,
        kOptionLargeText = 13,
        kOptionRasterChartView = 14,
    };

    // Every movement of the chart's clip view; the scroll view sends (0, 0).
    virtual void chartViewDidScrollToPointByDragging(const QPointF& point) = 0;
    virtual void chartViewWillZoomToScale(int32_t scale) = 0;
    virtual void chartViewDidZoomToScale(int32_t scale) = 0;
    // The overview's scroll origin about to be set / just set.
    virtual void chartOverviewWillScrollToPoint(const QPointF& point) = 0;
    virtual void chartOverviewDidScrollToPoint(const QPointF& point) = 0;
    // A View menu option (ViewMenuOption) switched to `value`.
    virtual void viewMenuOption(int32_t option, bool value) = 0;
};

} // namespace marlix
