#pragma once
// The chart window's scroll view: a scroll area whose viewport is the chart container view
// (NSChartView, a virtual document in chart points). It keeps the scroll bars in step with the
// document's double-precision scroll origin, reports every movement of the visible part
// (reflectScrolledClipView) and moves the chart with the scroll wheel.
//
// Main thread only.

#include <QAbstractScrollArea>
#include <QPointF>

class QKeyEvent;
class QWheelEvent;

namespace marlix {

class ChartViewDelegate;
class NSChartView;

class NSChartScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The scroll distance of one wheel notch (120 eighths of a degree) before the doubling
    // below, in points: a line of the platform's scroll views.
    static constexpr double kPointsPerNotch = 10.0;

    explicit NSChartScrollView(QWidget* parent = nullptr);
    ~NSChartScrollView() override;

    // The document view, made with the scroll view and shown in its viewport.
    NSChartView* documentView() const { return documentView_; }
    // The application's chart-view delegate (not owned); none: movements are not reported.
    void setChartViewDelegate(ChartViewDelegate* delegate) { delegate_ = delegate; }

    // Passed to the document view.
    void setNeedsDisplayForScale();
    void chartViewScrolled();
    // Every movement of the visible part: the document view hears chartViewScrolled, then the
    // chart-view delegate chartViewDidScrollToPointByDragging with (0, 0).
    void reflectScrolledClipView();
    // The scale bar is invalidated, the chart moves by (-2 dx, +2 dy) points for a wheel delta
    // (dx, dy) in points (pixel deltas as given, angle deltas at kPointsPerNotch a notch; up and
    // left are positive), and the scale bar is invalidated again.
    void scrollWheel(const QWheelEvent* event);
    void scrollWheelBy(const QPointF& deltaPoints);

    // Sets the scroll bars from the document's size, viewport and origin.
    void updateScrollBars();

    QSize sizeHint() const override;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    // Keys reach the chart's overlay first, whichever of the two has the focus: the scroll
    // area's own arrow-key scrolling would otherwise move the chart at every key repeat.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    NSChartView* documentView_ = nullptr;
    ChartViewDelegate* delegate_ = nullptr;
    bool settingBars_ = false;
};

} // namespace marlix
