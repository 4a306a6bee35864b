#pragma once
// A point in a box, so points can live in collections and be handed around as objects, with
// two helpers for ordering the corners of a dragged rectangle.

#include <QPointF>

namespace marlix {

class PointModel {
public:
    PointModel() = default;
    explicit PointModel(const QPointF& point) : point_(point) {}

    static PointModel pointModelWithPoint(const QPointF& point) { return PointModel(point); }

    QPointF point() const { return point_; }

    // Exchanges the two points.
    static void swapPoint(QPointF& a, QPointF& b);
    // Afterwards `a` holds the smaller x and the smaller y, `b` the larger ones.
    static void conditionalSwapPoint(QPointF& a, QPointF& b);

private:
    QPointF point_;
};

} // namespace marlix
