/*
 * Holds one cell's features and geoshapes and picks the features to draw for a tile or found under
 * a point. The constructor works out the extent, each feature's places and the coverage path once,
 * and the queries only read them. Entry i of places_ describes entry i of features_, so the two
 * must stay the same length and order. Geopaths are assembled once and kept, so a coverage feature
 * needs its geoshape references set before the chart is made.
 */
#include "engine/render/Chart.h"

#include "engine/render/FeatureClasses.h"
#include "engine/render/Map.h"

namespace marlix {

Chart::Chart(std::string key, std::uint64_t scale, std::vector<std::shared_ptr<Feature>> features,
             std::vector<std::shared_ptr<const Geoshape>> geoshapes)
    : key_(std::move(key)), scale_(scale), features_(std::move(features)), geoshapes_(std::move(geoshapes))
{
    std::vector<GeoRect> extents;
    extents.reserve(geoshapes_.size());
    for (const auto& geoshape : geoshapes_)
        extents.push_back(geoshape->extent());
    extent_ = GeoRect::unionRect(extents);

    places_.reserve(features_.size());
    for (const auto& feature : features_) {
        Place place;
        const GeoRect e = feature->extent();
        place.hasExtent = !e.isNull();
        if (place.hasExtent)
            place.extent = e.standardized();
        const std::optional<GeoRect> marks = feature->markPlaces();
        place.hasMarks = marks && !marks->isNull();
        if (place.hasMarks)
            place.marks = marks->standardized();
        places_.push_back(place);
    }

    // Under the odd-even rule two overlapping figures wound the same way would leave a hole; here
    // the overlap counts 2 and stays filled.
    coveragePath_.setFillRule(Qt::WindingFill);
    for (const auto& feature : features_) {
        const auto* coverage = dynamic_cast<const CoverageFeature*>(feature.get());
        if (!coverage || coverage->negative)
            continue;
        QPainterPath figure;
        for (const Feature::Geopath& geopath : coverage->geopaths()) {
            // Geopath::assemble keeps only runs of two or more positions, so front() exists.
            figure.moveTo(geopath.latlons.front()->point());
            for (std::size_t i = 1; i < geopath.latlons.size(); ++i)
                figure.lineTo(geopath.latlons[i]->point());
            figure.closeSubpath();
        }
        coveragePath_.addPath(figure);
    }
}

namespace {

// GeoRect::intersects of two standardized rectangles that are not null.
bool meets(const GeoRect& a, const GeoRect& b)
{
    // The bounds are closed: x from 0 to 10 meets x from 10 to 20, and a mark place of zero size
    // can still meet.
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

} // namespace

std::vector<std::shared_ptr<Feature>> Chart::features(unsigned scale, const GeoRect& rect,
                                                      const std::optional<GeoRect>& reach) const
{
    std::vector<std::shared_ptr<Feature>> result;
    // A null rectangle yields nothing, even when a reach is given.
    if (rect.isNull())
        return result;
    // No class's rule takes a feature whose extent lies beyond the rectangle grown by its own
    // size on every side (Feature::intersects): those are passed over without asking.
    const GeoRect r = rect.standardized();
    // For example, x = 10 with width 2 gives 8 to 14.
    const GeoRect near{r.x - r.width, r.y - r.height, 3 * r.width, 3 * r.height};
    const bool withReach = reach && !reach->isNull();
    const GeoRect marks = withReach ? reach->standardized() : GeoRect{};
    for (std::size_t i = 0; i < features_.size(); ++i) {
        const Place& place = places_[i];
        const Feature& feature = *features_[i];
        // The stored box is tested first, so the feature's own rule is asked only when it is near.
        // A feature refused there can still be taken for its marks.
        const bool taken = (place.hasExtent && meets(near, place.extent) && feature.intersects(rect))
                           || (withReach && place.hasMarks && meets(marks, place.marks));
        if (!taken)
            continue;
        const std::optional<std::int64_t> maximum = feature.maxScale();
        // A maximum of 50000 is kept at scale 50000 and dropped at 50001.
        if (maximum && (*maximum < 0 || *maximum < static_cast<std::int64_t>(scale)))
            continue;
        result.push_back(features_[i]);
    }
    return result;
}

std::vector<std::shared_ptr<Feature>> Chart::features(const Map& map, const QPointF& point) const
{
    std::vector<std::shared_ptr<Feature>> result;
    for (const auto& feature : features_) {
        if (feature->isHitTestable() && feature->contains(map, point))
            result.push_back(feature);
    }
    return result;
}

SafeArray<std::shared_ptr<const ISOFile>>& ISOFiles::files()
{
    // Allocated and not deleted, so no destructor runs at exit while other code may still hold the
    // reference.
    static auto* const list = new SafeArray<std::shared_ptr<const ISOFile>>();
    return *list;
}

void ISOFiles::addWithFile(std::shared_ptr<const ISOFile> file)
{
    files().append(std::move(file));
}

} // namespace marlix
