#pragma once
// The "no position" marker. A position (x longitude, y latitude, degrees) or a chart point that
// is not known holds kNoPosition in both coordinates; the settings store, the property-list
// files and every sender of a fix use that value, so it stays -10000.
//
// One rule decides, everywhere: a point is unknown when both coordinates hold the marker. One
// coordinate alone says nothing, because a chart point may lie anywhere on the (rotated,
// unbounded) chart plane. Positions in degrees never carry a half marker: whoever makes one
// from two decoded coordinates checks each (isKnownCoordinate) and stores the pair of markers
// when either is missing, so a half-parsed fix never counts.
//
// Standard library only (format code uses it too).

namespace marlix {

inline constexpr double kNoPosition = -10000.0;

// One decoded coordinate on its own.
constexpr bool isKnownCoordinate(double coordinate)
{
    return coordinate != kNoPosition;
}

constexpr bool isKnown(double x, double y)
{
    return x != kNoPosition || y != kNoPosition;
}

// Any point type with x and y members (NavPoint) or accessors (QPointF).
template <class Point>
constexpr bool isKnown(const Point& p)
{
    if constexpr (requires { p.x(); p.y(); })
        return isKnown(static_cast<double>(p.x()), static_cast<double>(p.y()));
    else
        return isKnown(static_cast<double>(p.x), static_cast<double>(p.y));
}

// The unknown point of a point type: noPosition<QPointF>(), noPosition<NavPoint>().
template <class Point>
constexpr Point noPosition()
{
    return Point{kNoPosition, kNoPosition};
}

} // namespace marlix
