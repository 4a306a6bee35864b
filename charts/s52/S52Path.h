#pragma once
// One drawable piece of a symbol or line style: a path in drawing units (points, y upwards)
// with the item's pivot at the origin, and how to paint it.

#include <QColor>
#include <QPainterPath>

namespace marlix {

struct S52Path {
    QPainterPath path;
    // Pen or fill colour; invalid when the colour table had no colour for it.
    QColor color;
    // Filled (true) or stroked (false).
    bool fill = false;
    // Pen width in points, 0..2.
    float lineWidth = 0;
};

} // namespace marlix
