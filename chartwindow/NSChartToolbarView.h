#pragma once
// The thin strip above the chart: a line along its lower edge, a grey fill in low light.
// Follows "lightNotification" ("dayLight" off, "duskLight" and "nightLight" on; any
// notification redraws it).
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lowLight_ = false;
    ObserverToken lightObserver_;
};

} // namespace marlix
