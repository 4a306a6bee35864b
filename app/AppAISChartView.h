#pragma once
// The chart window as the AIS table's view: AISModel asks its view, through invokable methods,
// to redraw one target (or all) and to centre the chart on one. The chart's overlay redraws;
// the chart controller centres. Made and owned by the main interface; main thread only.

#include <QObject>
#include <QPointer>

namespace marlix {

class AISPosition;
class ChartController;
class NSChartAnnotateView;

class AppAISChartView : public QObject {
    Q_OBJECT
public:
    AppAISChartView(ChartController* chart, NSChartAnnotateView* overlay, QObject* parent = nullptr);

    // nullptr: every target.
    Q_INVOKABLE void setNeedsDisplayForAISPosition(const marlix::AISPosition* position);
    Q_INVOKABLE void scrollToAISPosition(const marlix::AISPosition* position);

private:
    QPointer<ChartController> chart_;
    QPointer<NSChartAnnotateView> overlay_;
};

} // namespace marlix
