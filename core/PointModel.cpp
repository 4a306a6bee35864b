/*
 * Exchanges two points whole, or sorts their coordinates axis by axis.
 */
#include "core/PointModel.h"

#include <utility>

namespace marlix {

void PointModel::swapPoint(QPointF& a, QPointF& b)
{
    std::swap(a, b);
}

void PointModel::conditionalSwapPoint(QPointF& a, QPointF& b)
{
    // Corners (5, 1) and (2, 7) become (2, 1) and (5, 7).
    if (a.x() > b.x()) {
        const qreal x = a.x();
        a.setX(b.x());
        b.setX(x);
    }
    if (a.y() > b.y()) {
        const qreal y = a.y();
        a.setY(b.y());
        b.setY(y);
    }
}

} // namespace marlix
