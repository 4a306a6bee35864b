#pragma once
// The engine's geometry of one S-57 spatial record: its positions, its kind and its extent. The
// cell conversion makes one per usable vector record (IsolatedGeoshape, ConnectedGeoshape,
// EdgeGeoshape, FaceGeoshape by the record type), links edges to their nodes, and then nothing
// changes it: features on many tile threads read it without locks. It keeps no part of the
// record: the record with its ISO 8211 fields (the coordinates again, as text and numbers) would
// stay as long as the chart, a third of a converted cell, for nothing that draws.

#include "engine/data/ISO8211IHOS57Enums.h"
#include "engine/render/GeoRect.h"
#include "engine/render/LatLon.h"

#include <memory>

namespace marlix {

class Geoshape {
public:
    // `extent`: the bounding rectangle of allLatlons, which the converter computes.
    Geoshape(GeoType geoType, LatLons latlons, GeoRect extent);
    virtual ~Geoshape() = default;
    Geoshape(const Geoshape&) = delete;
    Geoshape& operator=(const Geoshape&) = delete;

    GeoType geoType() const { return geoType_; }
    // The record's own positions in record order (Depth objects for soundings).
    const LatLons& latlons() const { return latlons_; }
    const GeoRect& extent() const { return extent_; }
    void setExtent(const GeoRect& extent) { extent_ = extent; }

    // The positions that draw the geoshape: its own (an edge adds its nodes').
    virtual LatLons allLatlons() const { return latlons_; }

private:
    GeoType geoType_;
    LatLons latlons_;
    GeoRect extent_;
};

} // namespace marlix
