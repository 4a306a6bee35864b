#pragma once
// The requests a window sends the chart container (NSChartView) without naming its class: the
// preferences window and the chart-settings palette redraw the chart and scroll it through this.
// Each request goes by slot name and only to a view that has the slot, so a window works with
// whatever view the composition root or a test hands it, or none; the view is held weakly.
// Main thread only.

#include <QObject>
#include <QPointer>

namespace marlix {

class ChartViewRequests {
public:
    void setView(QObject* view) { view_ = view; }
    QObject* view() const { return view_.data(); }

    // setChartAnnotateNeedsDisplay(), setChartImageNeedsDisplay(), setNeedsDisplayForPosition(float),
    // setNeedsDisplayForVelocityVector(int), scrollChart(uint) of the view.
    void redrawOverlay() const;
    void redrawPicture() const;
    void redrawOwnShip(float iconSize) const;
    void redrawVelocityVector(int minutes) const;
    void scroll(unsigned direction) const;

private:
    bool answers(const char* signature) const;

    QPointer<QObject> view_;
};

} // namespace marlix
