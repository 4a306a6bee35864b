/*
 * Takes one projection from the controller when a map is made and answers everything from it.
 * Conversions in both directions go through that object, and the key is a copy of its numbers, so
 * points and the key they are filed under agree. The hash lets such keys index unordered
 * containers.
 */
#include "engine/render/Map.h"

#include <QLocale>

#include <functional>

namespace marlix {

ProjectionKey ProjectionKey::of(const ChartProjection& projection)
{
    // Filled by position: the order must match the fields' declaration, since swapped doubles
    // would still compile.
    return {static_cast<unsigned>(projection.scale), projection.chartSize.width, projection.chartSize.height,
            projection.rotate, projection.rotatePoint.x, projection.rotatePoint.y};
}

QString ProjectionKey::description() const
{
    auto n = [](double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); };
    return "[" + QString::number(scale) + "][" + n(chartWidth) + " x " + n(chartHeight) + "][" + n(rotate) + " @ ("
           + n(rotateX) + ", " + n(rotateY) + ")]";
}

Map::Map(QWidget* view, std::shared_ptr<S57Controller> s57Controller)
    : view_(view), s57Controller_(std::move(s57Controller))
{
    projection_ = s57Controller_ ? s57Controller_->projection() : nullptr;
    // Without a controller or a published projection a default one stands in, so the dereferences
    // below and in the conversions never meet null.
    if (!projection_)
        projection_ = std::make_shared<const ChartProjection>();
    scale_ = static_cast<unsigned>(projection_->scale);
    if (view)
        devicePixelRatio_ = view->devicePixelRatioF();
    key_ = ProjectionKey::of(*projection_);
}

QPointF Map::pointOf(const LatLon& position) const
{
    return pointOf(position.point());
}

QPointF Map::pointOf(const QPointF& lonLat) const
{
    const NavPoint p = projection_->mercatorPositionToPoint({lonLat.x(), lonLat.y()});
    return {p.x, p.y};
}

QPointF Map::positionOf(const QPointF& point) const
{
    const NavPoint p = projection_->mercatorPointToPosition({point.x(), point.y()});
    return {p.x, p.y};
}

} // namespace marlix

std::size_t std::hash<marlix::ProjectionKey>::operator()(const marlix::ProjectionKey& key) const noexcept
{
    std::size_t h = std::hash<unsigned>()(key.scale);
    // Each step depends on the hash so far, so swapped width and height normally hash differently.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<double>()(key.chartWidth));
    mix(std::hash<double>()(key.chartHeight));
    mix(std::hash<float>()(key.rotate));
    mix(std::hash<double>()(key.rotateX));
    mix(std::hash<double>()(key.rotateY));
    return h;
}
