#pragma once
// A rectangle in degrees: x = smallest longitude, y = smallest latitude, width and height the
// spans. Every extent of the second engine (geoshape, feature, chart, the part a tile asks for)
// is one. No wrap is made at the 180° meridian.
//
// The rules are those of the original platform's rectangles, because they decide which
// features a tile gets:
//   - a negative size flips the rectangle (every test standardises first);
//   - `intersects` holds when the closed ranges overlap on both axes: touching edges count, and
//     so does a rectangle of no size (a point feature's extent), which QRectF would drop;
//   - `contains` is half-open: the minimum edges are inside, the maximum edges outside, so a
//     rectangle of no size contains nothing;
//   - `inset` by negative amounts grows; insetting past the centre gives the null rectangle,
//     which meets and contains nothing.

#include <QPointF>
#include <QString>

#include <span>

namespace marlix {

struct GeoRect {
    double x = 0, y = 0, width = 0, height = 0;

    // The rectangle that meets nothing (the platform's null rectangle: origin at infinity).
    static GeoRect null();
    bool isNull() const;

    // The same rectangle with a non-negative width and height.
    GeoRect standardized() const;
    double minX() const { return standardized().x; }
    double minY() const { return standardized().y; }
    double maxX() const;
    double maxY() const;
    // (x + width / 2, y + height / 2): (centre longitude, centre latitude).
    QPointF center() const { return {x + width / 2, y + height / 2}; }

    bool intersects(const GeoRect& other) const;
    bool contains(const QPointF& point) const;
    // Moves every edge inwards by dx (left and right) and dy (bottom and top); negative grows.
    GeoRect inset(double dx, double dy) const;

    // The smallest rectangle holding all of `rects`: the smallest origins and the largest far
    // corners, every rectangle taking part (those of no size too); (0, 0, 0, 0) for none.
    static GeoRect unionRect(std::span<const GeoRect> rects);

    // "(x, y, width, height)" with the shortest exact decimal numbers.
    QString description() const;

    friend bool operator==(const GeoRect&, const GeoRect&) = default;
};

} // namespace marlix
