#include "engine/render/Feature.h"

#include "engine/render/EdgeGeoshape.h"

#include <algorithm>

namespace marlix {

std::vector<Feature::Geopath> Feature::Geopath::assemble(std::span<const ToGeoshape> references)
{
    std::vector<Geopath> result;
    Geopath current;
    const Geoshape* ringStart = nullptr;
    auto finish = [&] {
        if (current.latlons.size() >= 2)
            result.push_back(std::move(current));
        current = Geopath();
        ringStart = nullptr;
    };
    for (const ToGeoshape& reference : references) {
        if (!reference.geoshape)
            continue;
        const auto* edge = dynamic_cast<const EdgeGeoshape*>(reference.geoshape.get());
        if (!ringStart && edge)
            ringStart = reference.reversed ? edge->endingWith().get() : edge->startingWith().get();

        LatLons positions = reference.geoshape->allLatlons();
        if (reference.reversed)
            std::reverse(positions.begin(), positions.end());
        current.latlons.insert(current.latlons.end(), positions.begin(), positions.end());

        const Geoshape* endNode = nullptr;
        if (edge)
            endNode = reference.reversed ? edge->startingWith().get() : edge->endingWith().get();
        // Both none, or both the same node: the run is over.
        if (ringStart == endNode)
            finish();
    }
    if (current.latlons.size() >= 2)
        result.push_back(std::move(current));
    return result;
}

std::vector<ToGeoshape> Feature::toGeoshapes() const
{
    std::lock_guard lock(mutex_);
    return toGeoshapes_;
}

void Feature::setToGeoshapes(std::vector<ToGeoshape> references)
{
    std::lock_guard lock(mutex_);
    toGeoshapes_ = std::move(references);
    updateExtent();
}

void Feature::addToGeoshape(ToGeoshape reference)
{
    std::lock_guard lock(mutex_);
    toGeoshapes_.push_back(std::move(reference));
    updateExtent();
}

GeoRect Feature::extent() const
{
    std::lock_guard lock(mutex_);
    return extent_;
}

void Feature::updateExtent()
{
    std::vector<GeoRect> extents;
    extents.reserve(toGeoshapes_.size());
    for (const ToGeoshape& reference : toGeoshapes_) {
        if (reference.geoshape)
            extents.push_back(reference.geoshape->extent());
    }
    extent_ = GeoRect::unionRect(extents);
}

const std::vector<Feature::Geopath>& Feature::geopaths() const
{
    std::call_once(geopathsMade_, [this] { geopaths_ = Geopath::assemble(toGeoshapes()); });
    return geopaths_;
}

} // namespace marlix
