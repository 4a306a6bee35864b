#pragma once
// One own-ship fix with the time it was taken: the object of
// "idleChartControllerNotification". x = longitude, y = latitude (degrees); (-10000, -10000)
// is no position.

#include "core/NoPosition.h"

#include <QDateTime>
#include <QMetaType>
#include <QPointF>

namespace marlix {

class PointDateModel {
public:
    PointDateModel() = default;
    PointDateModel(const QDateTime& logDate, const QPointF& point) : point_(point), logDate_(logDate) {}

    QPointF point() const { return point_; }
    QDateTime logDate() const { return logDate_; }

private:
    QPointF point_{kNoPosition, kNoPosition};
    QDateTime logDate_;
};

} // namespace marlix

Q_DECLARE_METATYPE(marlix::PointDateModel)
