#pragma once
// The thin strip above the chart: a line along its lower edge; in low light the strip is filled
// and its edge drawn in the night colours, and its widgets take the night palette, so that the
// strip is no brighter than the night chart under it. Follows "lightNotification" ("dayLight"
// off, "duskLight" and "nightLight" on; any notification redraws it).
//
// Main thread only.

#include "platform/ObserverToken.h"

#include <QWidget>

namespace marlix {

struct Notification;

class NSChartToolbarView : public QWidget {
    Q_OBJECT
public:
    explicit NSChartToolbarView(QWidget* parent = nullptr);
    ~NSChartToolbarView() override;

    bool lowLight() const { return lowLight_; }
    void light(const Notification& notification);

    QSize sizeHint() const override;

Q_SIGNALS:
    // Low light switched on or off (not sent when a notification leaves it as it was).
    void lowLightChanged(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lowLight_ = false;
    ObserverToken lightObserver_;
};

} // namespace marlix
