#pragma once
// One S-57 base cell converted into engine features and geometries (IHOS57toDrellow). Immutable
// after construction and shared by the chart cache and the tile threads; its features keep only
// their path and hit caches, which are guarded.
//
// `ISOFiles` keeps a process-wide list of read ISO 8211 files; nothing reads it.

#include "engine/render/Feature.h"
#include "engine/render/GeoRect.h"
#include "engine/render/Geoshape.h"
#include "store/runtime/SafeArray.h"

#include <QPainterPath>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marlix {

class ISOFile;
class Map;

class Chart {
public:
    // `extent`: the union of every geoshape's extent ((0, 0, 0, 0) without any); `coveragePath`:
    // a closed figure per geopath of each coverage feature that is not negative, in degrees
    // (x = longitude, y = latitude), non-zero winding.
    Chart(std::string key, std::uint64_t scale, std::vector<std::shared_ptr<Feature>> features,
          std::vector<std::shared_ptr<const Geoshape>> geoshapes);
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;

    const std::string& key() const { return key_; }
    std::uint64_t scale() const { return scale_; }
    const std::vector<std::shared_ptr<Feature>>& features() const { return features_; }
    const std::vector<std::shared_ptr<const Geoshape>>& geoshapes() const { return geoshapes_; }
    const GeoRect& extent() const { return extent_; }
    const QPainterPath& coveragePath() const { return coveragePath_; }

    // The features to draw for `rect` (degrees) at `scale`, in chart order: those meeting the
    // rectangle whose maximum scale is none or at least `scale` (a negative one never shows).
    // With `reach` (the rectangle grown by the farthest a symbol or label is drawn from its
    // place), also those with a mark placed in the reach (Feature::markPlaces): a mark placed
    // just outside a tile still paints into it.
    std::vector<std::shared_ptr<Feature>> features(unsigned scale, const GeoRect& rect,
                                                   const std::optional<GeoRect>& reach = std::nullopt) const;
    // The hit-testable features holding the whole-view point under the map, in chart order.
    std::vector<std::shared_ptr<Feature>> features(const Map& map, const QPointF& point) const;

private:
    // A feature's standardized extent and mark places (Feature::markPlaces), read once when the
    // chart is made: the walk of every feature for every tile reads them without a lock.
    struct Place {
        GeoRect extent;
        bool hasExtent = false;
        GeoRect marks;
        bool hasMarks = false;
    };

    std::string key_;
    std::uint64_t scale_;
    std::vector<std::shared_ptr<Feature>> features_;
    std::vector<Place> places_; // by feature
    std::vector<std::shared_ptr<const Geoshape>> geoshapes_;
    GeoRect extent_;
    QPainterPath coveragePath_;
};

class ISOFiles {
public:
    // Appends to the process-wide list (made on first use, kept until the process ends).
    static void addWithFile(std::shared_ptr<const ISOFile> file);
    // The list, for tests.
    static SafeArray<std::shared_ptr<const ISOFile>>& files();
};

} // namespace marlix
