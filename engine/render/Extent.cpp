/*
 * Derives a rectangle from two corners at construction and its centre on first request.
 */
#include "engine/render/Extent.h"

namespace marlix {

Extent::Extent(LatLonRef origin, LatLonRef termin) : origin_(std::move(origin)), termin_(std::move(termin))
{
    const LatLonRef corners[] = {origin_, termin_};
    cgRect_ = LatLon::boundingRect(corners);
}

const LatLonRef& Extent::center() const
{
    std::call_once(centerMade_, [this] {
        const QPointF c = cgRect_.center();
        // LatLon takes latitude first, and latitude is the rectangle's y, hence the swapped order.
        center_ = std::make_shared<const LatLon>(c.y(), c.x());
    });
    return center_;
}

QString Extent::description() const
{
    return "(" + origin_->description() + " to " + termin_->description() + ")";
}

} // namespace marlix
