#pragma once
// Rectangle tests of the chart view: a rectangle without positive width and height is empty;
// an empty rectangle meets nothing and lies in nothing; rectangles that only share an edge do
// not intersect; containment includes the edges.

#include <QRectF>

namespace marlix {

struct ChartLibraryRects {
    static bool isEmpty(const QRectF& r) { return !(r.width() > 0.0) || !(r.height() > 0.0); }

    static bool intersects(const QRectF& a, const QRectF& b)
    {
        if (isEmpty(a) || isEmpty(b))
            return false;
        return a.x() + a.width() > b.x() && b.x() + b.width() > a.x() && a.y() + a.height() > b.y() &&
               b.y() + b.height() > a.y();
    }

    // `inner` lies inside `outer`.
    static bool contains(const QRectF& outer, const QRectF& inner)
    {
        if (isEmpty(inner))
            return false;
        return outer.x() <= inner.x() && outer.y() <= inner.y() &&
               outer.x() + outer.width() >= inner.x() + inner.width() &&
               outer.y() + outer.height() >= inner.y() + inner.height();
    }
};

} // namespace marlix
