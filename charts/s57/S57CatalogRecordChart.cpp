// The catalogue's Qt side: extents on the chart, and the object lists' order and filters
// (which need the readable objects' names).
#include "app/S57Controller.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57Strings.h"

#include <QPainterPath>

#include <algorithm>

namespace marlix {

namespace {

bool isNoPosition(const NavPoint& point)
{
    return point.x == ChartProjection::kNoPosition && point.y == ChartProjection::kNoPosition;
}

} // namespace

void S57CatalogRecord::buildExtent(const S57Controller& projection)
{
    const NavPoint corners[4] = {northWest(), southWest(), southEast(), northEast()};
    for (const NavPoint& corner : corners) {
        if (isNoPosition(corner))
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
        if (isNoPosition(points[i]))
            shown = false;
    }
    if (shown) {
        path->moveTo(points[0].x, points[0].y);
        for (int i = 1; i < 4; ++i)
            path->lineTo(points[i].x, points[i].y);
        path->closeSubpath();
    }
    extentPath_ = std::move(path);
}

bool S57CatalogRecord::hasPosition(const S57Controller& projection, const NavPoint& position) const
{
    if (isNoPosition(position))
        return false;
    const NavPoint point = projection.positionToPoint(position);
    if (isNoPosition(point) || !extentPath_ || extentPath_->isEmpty())
        return false;
    return extentPath_->contains(QPointF(point.x, point.y));
}

void S57CatalogRecord::sortS57Objects()
{
    std::stable_sort(objects_.begin(), objects_.end(), [](const auto& a, const auto& b) {
        return S57Strings::naturalCompare(a->name(), b->name()) < 0;
    });
}

void S57CatalogRecord::setObjectNameFilter(std::string_view filter)
{
    objectsWithName_.clear();
    for (const std::shared_ptr<S57Object>& object : objects_) {
        const std::string& name = object->name();
        if (filter.empty() || name.empty() || S57Strings::beginsWithOverShorter(name, filter)
            || (filter.size() >= 2 && S57Strings::containsIgnoringCase(name, filter))) {
            objectsWithName_.push_back(object);
        }
    }
}

void S57CatalogRecords::buildExtents(const S57Controller& projection)
{
    for (auto& [key, record] : records_)
        record->buildExtent(projection);
}

void S57CatalogRecords::setDescriptionFilter(std::string_view rawFilter, bool byDescription)
{
    const std::string_view filter = S57Strings::trimmed(rawFilter);
    std::vector<std::shared_ptr<S57CatalogRecord>> list;
    for (auto& [key, record] : records_) {
        if (!record->binaryPrimary())
            continue;
        const std::string description = record->description();
        if (description.empty())
            continue;
        if (record->loaded())
            record->setObjectNameFilter(byDescription ? std::string_view() : filter);
        bool take;
        if (!filter.empty()) {
            if (byDescription)
                take = S57Strings::beginsWithOverShorter(description, filter)
                       || (filter.size() >= 2 && S57Strings::containsIgnoringCase(description, filter));
            else
                take = record->loaded() && !record->s57ObjectsWithName().empty();
        } else {
            take = byDescription || record->loaded();
        }
        if (take)
            list.push_back(record);
    }
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        const std::string da = a->description();
        const std::string db = b->description();
        const int order = S57Strings::caseInsensitiveCompare(da, db);
        return order != 0 ? order < 0 : a->key() < b->key();
    });
    withDescription_ = std::move(list);
}

} // namespace marlix
