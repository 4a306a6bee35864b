/*
 * Rectangle arithmetic for extents and tiles, where a width or height may be negative and an
 * infinite x or y marks the null rectangle. Tests and insets first rule out null and then work on
 * the standardized form, so callers may pass either orientation.
 */
#include "engine/render/GeoRect.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace marlix {

GeoRect GeoRect::null()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, 0, 0};
}

bool GeoRect::isNull() const
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    return x == inf || y == inf;
}

// Keeps the covered area and makes the sizes positive: x 10 with width -4 becomes x 6 with width
// 4.
GeoRect GeoRect::standardized() const
{
    GeoRect r = *this;
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

double GeoRect::maxX() const
{
    const GeoRect r = standardized();
    return r.x + r.width;
}

double GeoRect::maxY() const
{
    const GeoRect r = standardized();
    return r.y + r.height;
}

bool GeoRect::intersects(const GeoRect& other) const
{
    if (isNull() || other.isNull())
        return false;
    const GeoRect a = standardized();
    const GeoRect b = other.standardized();
    // Edges count, so rectangles that only touch intersect, even with zero size.
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

bool GeoRect::contains(const QPointF& point) const
{
    if (isNull())
        return false;
    const GeoRect r = standardized();
    // The far edges are left out, so a point on the border of two adjoining rectangles belongs to
    // one of them.
    return point.x() >= r.x && point.x() < r.x + r.width && point.y() >= r.y && point.y() < r.y + r.height;
}

GeoRect GeoRect::inset(double dx, double dy) const
{
    if (isNull())
        return null();
    GeoRect r = standardized();
    r.x += dx;
    // Negative amounts grow the rectangle. A width of 10 inset by 5 leaves width 0; by 6 it gives
    // null.
    r.y += dy;
    r.width -= 2 * dx;
    r.height -= 2 * dy;
    if (r.width < 0 || r.height < 0)
        return null();
    return r;
}

GeoRect GeoRect::unionRect(std::span<const GeoRect> rects)
{
    if (rects.empty())
        return {};
    // Corners are taken as stored, so the rectangles must be standardized and not null.
    double minX = rects.front().x;
    double minY = rects.front().y;
    double maxX = rects.front().x + rects.front().width;
    double maxY = rects.front().y + rects.front().height;
    for (const GeoRect& r : rects.subspan(1)) {
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        maxX = std::max(maxX, r.x + r.width);
        maxY = std::max(maxY, r.y + r.height);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

QString GeoRect::description() const
{
    // Writes the fewest digits that read back as the same double.
    auto n = [](double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); };
    return "(" + n(x) + ", " + n(y) + ", " + n(width) + ", " + n(height) + ")";
}

} // namespace marlix
