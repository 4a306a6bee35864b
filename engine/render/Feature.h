#pragma once
// The engine's drawable chart object, one per S-57 feature record of a converted base cell.
// stand-in: filled by the feature base: object class, look-up conditions, drawing, hit tests and
// the per-scale path caches. What is here is the geometry every later part reads: the directed
// references to geoshapes, the extent they give and the geopaths built from them.
//
// Threads: the converter sets the references on its own thread before the feature is shared;
// afterwards tile threads read them. The geopaths are assembled on the first request, once
// (std::call_once): two tile threads asking at the same moment get the same list, and a
// reference added after that request no longer changes it.

#include "engine/render/GeoRect.h"
#include "engine/render/LatLon.h"
#include "engine/render/ToGeoshape.h"

#include <mutex>
#include <span>
#include <vector>

namespace marlix {

class Feature {
public:
    // One run of positions of a feature, in drawing order.
    struct Geopath {
        LatLons latlons;

        // The runs of `references`, in order: edges chain through their shared nodes until the
        // run comes back to the node it started from (a closed ring, where the joins appear
        // twice: the end node of one edge and the start node of the next) or meets a
        // reference without nodes; a run that never closes stays one open run, even across
        // edges that do not touch. Runs of fewer than two positions are dropped.
        static std::vector<Geopath> assemble(std::span<const ToGeoshape> references);
    };

    Feature() = default;
    virtual ~Feature() = default;
    Feature(const Feature&) = delete;
    Feature& operator=(const Feature&) = delete;

    // The geometry references in record order. Every assignment recomputes the extent.
    std::vector<ToGeoshape> toGeoshapes() const;
    void setToGeoshapes(std::vector<ToGeoshape> references);
    void addToGeoshape(ToGeoshape reference);
    // The union of the referenced geoshapes' extents, in reference order; (0, 0, 0, 0) without
    // references.
    GeoRect extent() const;

    // The feature's runs, assembled from the references on the first request and kept.
    const std::vector<Geopath>& geopaths() const;

private:
    void updateExtent();

    mutable std::mutex mutex_; // toGeoshapes_ and extent_
    std::vector<ToGeoshape> toGeoshapes_;
    GeoRect extent_;
    mutable std::once_flag geopathsMade_;
    mutable std::vector<Geopath> geopaths_;
};

} // namespace marlix
