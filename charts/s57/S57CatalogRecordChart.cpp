// The catalogue's Qt side: extents on the chart.
#include "core/NoPosition.h"
#include "core/S57Controller.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"

#include <QPainterPath>

namespace marlix {

namespace {

} // namespace

void S57CatalogRecord::buildExtent(const S57Controller& projection)
{
    // In order round the rectangle, so that joining them in turn draws its outline and not two
    // crossing diagonals.
    const NavPoint corners[4] = {northWest(), southWest(), southEast(), northEast()};
    for (const NavPoint& corner : corners) {
        if (!isKnown(corner))
            return;
    }
    if (!binaryPrimary_)
        return;
    auto path = std::make_shared<QPainterPath>();
    path->setFillRule(Qt::WindingFill);
    NavPoint points[4];
    bool shown = true;
    for (int i = 0; i < 4; ++i) {
        points[i] = projection.mercatorPositionToPoint(corners[i]);
        if (!isKnown(points[i]))
            shown = false;
    }
    if (shown) {
        path->moveTo(points[0].x, points[0].y);
        for (int i = 1; i < 4; ++i)
            path->lineTo(points[i].x, points[i].y);
        path->closeSubpath();
    }
    // Replaces the earlier path even when the new one is empty, so an outline from another
    // projection does not linger; the early returns above keep it.
    extentPath_ = std::move(path);
}

bool S57CatalogRecord::hasPosition(const S57Controller& projection, const NavPoint& position) const
{
    if (!isKnown(position))
        return false;
    const NavPoint point = projection.positionToPoint(position);
    // The path holds chart points from the last buildExtent, so the answer is meaningful only
    // while the projection still maps positions as it did then.
    if (!isKnown(point) || !extentPath_ || extentPath_->isEmpty())
        return false;
    return extentPath_->contains(QPointF(point.x, point.y));
}

void S57CatalogRecords::buildExtents(const S57Controller& projection)
{
    // Can run over the whole catalogue: records that are not binary base cells return from
    // buildExtent unchanged.
    for (auto& [key, record] : records_)
        record->buildExtent(projection);
}

} // namespace marlix
